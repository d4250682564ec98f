#!/usr/bin/env python3
"""End-to-end checks of the installed Windows product under Wine.

Runs in the Wine prefix and on the X display that scripts/test-windows prepared (WINEPREFIX,
USER with non-ASCII letters, DISPLAY). Every server it starts listens on 127.0.0.1 only.
Usage: e2e.py --helpers DIR --installer FILE --screenshots DIR <check>
"""

import argparse
import contextlib
import hashlib
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

PREFIX = Path(os.environ["WINEPREFIX"])
USER = os.environ["USER"]
LOCAL = PREFIX / "drive_c" / "users" / USER / "AppData" / "Local"
INSTALL = LOCAL / "Programs" / "Tarvo-Ombral"
DATA = LOCAL / "Tarvo-Ombral"
LOG = DATA / "logs" / "tarvo_ombral.log"
SYSTEM32 = PREFIX / "drive_c" / "windows" / "system32"
RECORD = PREFIX / "drive_c" / "e2e-record.txt"
MAIN_TITLE = "Tarvo - Ombral v1.0.0"
PRIMARY_BUTTON = (0x25, 0x63, 0xEB)
SUCCESS_BUTTON = (0x16, 0xA3, 0x4A)
INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
HEADERS = {"User-Agent": "tarvo-ombral/1.0", "Cache-Control": "no-cache", "Pragma": "no-cache"}

args = None


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    """The Windows name of a file inside the prefix (C:) or on the host (Z:)."""
    path = Path(path).resolve()
    drive_c = (PREFIX / "drive_c").resolve()
    if drive_c in path.parents:
        return "C:\\" + str(path.relative_to(drive_c)).replace("/", "\\")
    return "Z:" + str(path).replace("/", "\\")


def program_env(extra=None):
    env = dict(os.environ)
    env["TARVO_E2E_RECORD"] = windows_path(RECORD)
    # The local-address probe and every check stay on loopback.
    env["TARVO_OMBRAL_ROUTE_PROBE"] = "127.0.0.1"
    # The stand-ins copied over netsh.exe and ping.exe load instead of Wine's own programs.
    env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";netsh.exe,ping.exe=n"
    env.update(extra or {})
    return env


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def wine(*command, timeout=120, env=None, check_exit=None):
    # Output goes through files, not pipes: Wine's background processes started by a call keep
    # its inherited pipe open, and reading to the end would wait for them.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(["wine", *map(str, command)], stdout=out, stderr=err,
                              timeout=timeout, env=program_env(env)).returncode
        out.seek(0)
        err.seek(0)
        result = Result(code, out.read(), err.read())
    if check_exit is not None:
        check(result.returncode == check_exit,
              f"{command[0]} ended with {result.returncode}, expected {check_exit}:\n"
              f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result


def forget_wallpaper():
    """The desktop shows no wallpaper: the next checkup repairs it."""
    wine("reg", "delete", r"HKCU\Control Panel\Desktop", "/v", "Wallpaper", "/f")


def registry_value(key, name, key_must_exist=False):
    """A value as regedit exports it (UTF-16, unlike reg.exe's output in the OEM code page).
    With key_must_exist, a key that cannot be exported is a failure rather than "no value"."""
    export = PREFIX / "drive_c" / "e2e-export.reg"
    export.unlink(missing_ok=True)
    wine("regedit", "/E", windows_path(export), key)
    if not export.exists():
        check(not key_must_exist, f"regedit could not export {key}")
        return None
    prefix = f'"{name}"='
    for line in export.read_text(encoding="utf-16").splitlines():
        if line.startswith(prefix):
            value = line[len(prefix):]
            if value.startswith('"'):
                return value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
            return value
    return None


def start(program, *arguments, env=None):
    return subprocess.Popen(["wine", str(INSTALL / program), *arguments], env=program_env(env),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait(timeout=30)
    # The program may have left windows of processes it started (dialogs, installers).
    wine("taskkill", "/F", "/IM", Path(process.args[1]).name)


def log_text():
    return LOG.read_text(encoding="utf-8") if LOG.exists() else ""


def wait_for(what, probe, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


class Window:
    def __init__(self, fields, title):
        (self.pid, self.x, self.y, self.width, self.height, self.client_x, self.client_y,
         self.client_width, self.client_height) = map(int, fields)
        self.title = title


def desktop():
    """The work area and the visible top-level windows, as the helper reports them."""
    output = wine(Path(args.helpers) / "windows.exe").stdout.decode("utf-8")
    area, windows = None, []
    for line in output.splitlines():
        parts = line.split(" ", 10)
        if parts[0] == "workarea":
            area = tuple(map(int, parts[1:5]))
        elif parts[0] == "window" and len(parts) >= 10:
            windows.append(Window(parts[1:10], parts[10] if len(parts) > 10 else ""))
    return area, windows


def wait_window(title, timeout=90, size=None, where=lambda window: True):
    """The first visible window with this title (None: any), client size and property."""

    def find():
        for window in desktop()[1]:
            if (title in (None, window.title) and where(window) and
                    size in (None, (window.client_width, window.client_height))):
                return window
        return None

    return wait_for(f"the window '{title or size}'", find, timeout)


def click(window, x, y):
    # Without a window manager a first click on a window that is not active only activates it:
    # click its top-left corner (a margin) first.
    for point in ((3, 3), (x, y)):
        subprocess.run(["xdotool", "mousemove", str(window.client_x + point[0]),
                        str(window.client_y + point[1]), "click", "1"], check=True)
        time.sleep(0.3)


def pixels(window):
    """The window's client area as rows of (r, g, b), read from the X display, with the pointer
    out of the way (a hovered button changes colour)."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    time.sleep(0.3)
    raw = subprocess.run(["import", "-window", "root", "-crop",
                          f"{window.client_width}x{window.client_height}+{window.client_x}+"
                          f"{window.client_y}", "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    width = window.client_width
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(window.client_height)]


def buttons_of_colour(window, colour):
    """Centres of the filled areas of `colour` (connected pixels), left to right."""
    rows = pixels(window)
    left = {(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if pixel == colour}
    centres = []
    while left:
        area = [left.pop()]
        for x, y in area:
            for neighbour in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if neighbour in left:
                    left.remove(neighbour)
                    area.append(neighbour)
        xs, ys = sorted(p[0] for p in area), sorted(p[1] for p in area)
        box = (xs[-1] - xs[0] + 1) * (ys[-1] - ys[0] + 1)
        # A filled button, not an outline (a selected row, the focused search field) or text.
        if len(area) > 200 and len(area) > box / 2:
            centres.append(((xs[0] + xs[-1]) // 2, (ys[0] + ys[-1]) // 2))
    return sorted(centres)


def click_colour(window, colour, left=0.0, right=1.0):
    """Clicks the middle of the pixels of `colour` between the fractions `left` and `right` of
    the client width: a button found by its fill, wherever the layout put it."""
    x0, x1 = int(left * window.client_width), int(right * window.client_width)
    found = wait_for(f"a pixel of colour {colour} in '{window.title}'", lambda: [
        (x, y) for y, row in enumerate(pixels(window)) for x in range(x0, x1) if row[x] == colour],
        30)
    xs, ys = sorted(p[0] for p in found), sorted(p[1] for p in found)
    click(window, xs[len(xs) // 2], ys[len(ys) // 2])


def screenshot(window, name):
    if not args.screenshots:
        return
    target = Path(args.screenshots) / name
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{window.client_width}x{window.client_height}+{window.client_x}+"
                    f"{window.client_y}", "+repage", str(target)], check=True)


class Assets:
    """A loopback asset server: serves the given files and records each request's headers."""

    def __init__(self, files, port=0, tls=None):
        self.files = files
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append((self.path, dict(self.headers)))
                body = owner.files.get(self.path.lstrip("/"))
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *unused):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        if tls:
            self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        scheme = "https" if tls else "http"
        self.base = f"{scheme}://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()


def signed_fixtures(folder):
    """An unsigned and a signed copy of the marker program; the certificate is made now."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    marker = Path(args.helpers) / "marker.exe"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", folder / "key.pem", "-out", folder / "cert.pem",
                    "-subj", "/CN=Tarvo Ombral Teste/O=Organizacao Exemplo",
                    "-addext", "extendedKeyUsage=codeSigning"], check=True, capture_output=True)
    subprocess.run(["osslsigncode", "sign", "-certs", folder / "cert.pem", "-key",
                    folder / "key.pem", "-in", marker, "-out", folder / "signed.exe"],
                   check=True, capture_output=True)
    return marker.read_bytes(), (folder / "signed.exe").read_bytes()


def catalogue(entries):
    lines = ["id,installer_filename,sha256"]
    lines += [f"{ident},{name},{hashlib.sha256(body).hexdigest()}" for ident, name, body in entries]
    return ("\n".join(lines) + "\n").encode()


# --- the checks ---------------------------------------------------------------------------------


def check_install():
    # Stand-ins for netsh and ping: they record their arguments, and ping answers for loopback
    # only, so nothing the programs start can reach the network.
    for name in ("netsh.exe", "ping.exe"):
        shutil.copy(Path(args.helpers) / "recorder.exe", SYSTEM32 / name)
    wine(args.installer, "/S", check_exit=0)
    for name in ("app.exe", "startup.exe", "checkup.exe", "checkup-engine.exe", "wallpaper.exe",
                 "Qt5Core.dll", "Qt5Widgets.dll", "libcurl.dll", "libstdc++-6.dll",
                 "platforms/qwindows.dll", "imageformats/qjpeg.dll",
                 "translations/qtbase_pt_BR.qm", "assets/images/wallpaper.jpeg",
                 "modules/network_troubleshoot/assets/step1_placeholder.png"):
        check((INSTALL / name).is_file(), f"{name} is not installed in {INSTALL}")
    run = registry_value(r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run",
                         "Tarvo_Ombral")
    check(run == f'"{windows_path(INSTALL)}\\startup.exe"', f"Run value: {run}")


def check_console_exit_codes():
    result = wine(INSTALL / "checkup.exe", "--bogus", check_exit=2)
    check("Opção desconhecida 'bogus'" in result.stderr.decode("utf-8"), result.stderr)
    wine(INSTALL / "checkup.exe", "--help", check_exit=0)
    result = wine(INSTALL / "wallpaper.exe", "--bogus", check_exit=2)
    check("Não aceita argumentos." in result.stderr.decode("utf-8"), result.stderr)
    # The wallpaper program repairs the wallpaper and says so, naming its files the Windows way.
    images = INSTALL / "assets" / "images"
    forget_wallpaper()
    result = wine(INSTALL / "wallpaper.exe", check_exit=0)
    shown = result.stdout.decode("utf-8")
    check("Papel de parede gerado com sucesso: " + windows_path(images / "wallpaper_generated.png")
          in shown, shown)
    background = images / "wallpaper.jpeg"
    background.rename(images / "wallpaper-aside.jpeg")
    try:
        forget_wallpaper()
        result = wine(INSTALL / "wallpaper.exe")
    finally:
        (images / "wallpaper-aside.jpeg").rename(background)
    shown = result.stdout.decode("utf-8")
    check(result.returncode != 0, f"a repair without its background ended with 0:\n{shown}")
    check("Erro: Imagem base não encontrada em " + windows_path(background) in shown, shown)
    wine(INSTALL / "wallpaper.exe", check_exit=0)  # the wallpaper in place again for what follows


def check_wallpaper_from_font_file():
    # With an Arial in the Windows font folder (the prefix has Liberation Sans as arial.ttf) the
    # text comes from that file through FreeType: the program needs no Qt platform plugin, so it
    # repairs with the plugins' folder set aside.
    generated = INSTALL / "assets" / "images" / "wallpaper_generated.png"
    background = INSTALL / "assets" / "images" / "wallpaper.jpeg"
    plugins = INSTALL / "platforms"
    plugins.rename(INSTALL / "platforms-aside")
    try:
        forget_wallpaper()
        wine(INSTALL / "wallpaper.exe", check_exit=0)
    finally:
        (INSTALL / "platforms-aside").rename(plugins)
    check_text_inside_visible_part(generated, background)
    # Without any of the candidates the built-in font draws, through Qt and its platform plugin.
    fonts = PREFIX / "drive_c" / "windows" / "Fonts"
    aside = PREFIX / "drive_c" / "e2e-fonts-aside"
    aside.mkdir(exist_ok=True)
    moved = [font for font in fonts.iterdir()
             if font.name.lower() in ("arial.ttf", "arialbd.ttf", "segoeui.ttf")]
    for font in moved:
        font.rename(aside / font.name)
    try:
        from_file = generated.read_bytes()
        forget_wallpaper()
        wine(INSTALL / "wallpaper.exe", check_exit=0)
    finally:
        for font in moved:
            (aside / font.name).rename(font)
    check(generated.read_bytes() != from_file, "the built-in font drew the same picture")
    check_text_inside_visible_part(generated, background)


def check_console_accents():
    # In a console whose code page is 850 the text arrives as UTF-16, so every accent shows.
    screen = PREFIX / "drive_c" / "console.txt"
    for command, expected in ((["checkup.exe", "--help"], "Módulo de Checkup Tarvo-Ombral"),
                              (["checkup.exe", "--help"], "Opções:"),
                              (["wallpaper.exe"], "1. Coletando informações do sistema...")):
        # Without a wallpaper the wallpaper program reports every step of its repair.
        forget_wallpaper()
        wine(Path(args.helpers) / "console.exe", "850", windows_path(screen),
             windows_path(INSTALL / command[0]), *command[1:])
        shown = screen.read_text(encoding="utf-8")
        check(expected in shown, f"{command} in code page 850 showed:\n{shown}")
    # Redirected to a pipe the same text is UTF-8.
    piped = wine(INSTALL / "checkup.exe", "--help", check_exit=0).stdout.decode("utf-8")
    check("Módulo de Checkup Tarvo-Ombral" in piped and "opções" in piped, piped)


def check_remediation_output():
    # As Intune Remediations read a run: only standard output's last line (2,048 characters at
    # most) is kept, and anything on standard error is a script error.
    forget_wallpaper()
    for arguments, mode in ((["--check-only", "--silent", "--json"], "check-only"),
                            (["--silent", "--json"], "repair")):
        result = wine(INSTALL / "checkup.exe", *arguments)
        check(result.returncode in (0, 1), f"{arguments} ended with {result.returncode}")
        check(result.stderr == b"", f"{arguments} wrote to standard error: {result.stderr!r}")
        out = result.stdout.decode("utf-8")
        check(out.endswith("\n") and out.count("\n") == 1, f"{arguments} printed: {out!r}")
        line = out.rstrip("\r\n")
        check(len(line) <= 2048, f"{arguments} printed {len(line)} characters")
        report = json.loads(line)
        check(report.get("mode") == mode and report.get("program") == "Tarvo - Ombral", line)
        check(isinstance(report.get("checks"), list) and "error" not in report, line)
    # Without JSON the last line of a silent run is its one-line summary.
    result = wine(INSTALL / "checkup.exe", "--check-only", "--silent", check_exit=0)
    check(result.stderr == b"", f"the detection wrote to standard error: {result.stderr!r}")
    last = result.stdout.decode("utf-8").rstrip("\r\n").splitlines()[-1]
    check(last == "Tarvo - Ombral: Verificação concluída - sistema OK", f"last line: {last!r}")


def check_wallpaper_facts():
    # Under Wine the facts come from this machine: its host name, the route towards the probe
    # (loopback here) and one of its own hardware addresses.
    forget_wallpaper()
    shown = wine(INSTALL / "wallpaper.exe", check_exit=0).stdout.decode("utf-8").splitlines()
    facts = dict(line.strip().split(": ", 1) for line in shown if line.startswith("   ") and
                 ": " in line)
    check(facts.get("Computador") == os.uname().nodename, f"facts shown: {facts}")
    check(facts.get("IP") == "127.0.0.1", f"facts shown: {facts}")
    links = {path.read_text().strip().upper() for path in Path("/sys/class/net").glob("*/address")}
    links.discard("00:00:00:00:00:00")
    check(facts.get("MAC") in links | ({"N/A"} if not links else set()),
          f"facts shown: {facts}, this machine's hardware addresses: {links}")


def check_startup_repairs_wallpaper():
    forget_wallpaper()
    before = len(log_text())
    process = start("startup.exe")
    try:
        area = desktop()[0]
        wait_window(None, size=(440, 250), timeout=60)
        # 20 px from the right edge, 56 px left below for the taskbar, once it has slid up.
        corner = (area[2] - 20 - 440, area[3] - 56 - 250)
        window = wait_window(None, size=(440, 250), timeout=5,
                             where=lambda w: (w.client_x, w.client_y) == corner)
        screenshot(window, "windows-startup.png")
        code = process.wait(timeout=180)
    finally:
        stop(process)
    check(code == 0, f"startup.exe ended with {code}")
    generated = INSTALL / "assets" / "images" / "wallpaper_generated.png"
    value = registry_value(r"HKEY_CURRENT_USER\Control Panel\Desktop", "Wallpaper")
    check(value is not None and value.lower() == windows_path(generated).lower(),
          f"Wallpaper value: {value}")
    identify = subprocess.run(["identify", "-regard-warnings", generated], capture_output=True)
    check(identify.returncode == 0, f"the generated picture is not whole: {identify.stderr}")
    check_text_inside_visible_part(generated, INSTALL / "assets" / "images" / "wallpaper.jpeg")
    lines = log_text()[before:]
    for expected in ("=== Checkup Automático (Inicialização) ===", "Corrigindo: ",
                     "corrigido com sucesso", "=== Checkup Finalizado ==="):
        check(expected in lines, f"'{expected}' missing from the log:\n{lines}")


def columns_changed(picture, background, left, width):
    """Pixels of a column band of the picture that differ from the background."""
    def band(image):
        return ["(", str(image), "-crop", f"{width}x1080+{left}+0", "+repage", ")"]
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "6%", *band(picture),
                             *band(background), "null:"], capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


def check_text_inside_visible_part(picture, background):
    # "Fill" shows a 1920x1080 picture on this 1280x1024 screen scaled to 1024 rows, so 285
    # columns are cut off on each side: the facts must end 20 px inside the 1635th column.
    layout = subprocess.run(["identify", "-format", "%[Tarvo-Ombral-Monitors]", picture],
                            capture_output=True, text=True).stdout
    check(layout == "1280x1024", f"the picture was made for the monitors {layout!r}")
    check(columns_changed(picture, background, 1615, 305) == 0,
          "text drawn in the part of the picture this screen does not show")
    check(columns_changed(picture, background, 1135, 480) > 500, "no text in the visible part")


def check_main_window_and_catalogue():
    unsigned, signed = signed_fixtures(PREFIX / "drive_c" / "e2e-signing")
    files = {"catalog.csv": catalogue([("ferramenta_teste", "FerramentaTeste-Setup.exe", signed)])}
    assets = Assets(files)
    target = DATA / "apps" / "catalog.csv"
    target.unlink(missing_ok=True)
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": assets.base})
    try:
        window = wait_window(MAIN_TITLE)
        check((window.client_width, window.client_height) == (880, 580),
              f"main window {window.client_width}x{window.client_height}")
        wait_for("the catalogue", lambda: target.exists() and target.read_bytes() == files[
            "catalog.csv"], 60)
        path, headers = assets.requests[0]
        check(path == "/catalog.csv", path)
        for name, value in HEADERS.items():
            check(headers.get(name) == value, f"{name}: {headers.get(name)!r}")
        time.sleep(2)
        screenshot(window, "windows-main.png")
        click_colour(window, PRIMARY_BUTTON, left=2 / 3)  # "Ver Aplicativos"
        dialog = wait_window("Instalador de Aplicativos", 60)
        wait_for("the catalogue in the dialog", lambda: "1 apps carregados do catálogo" in
                 log_text(), 30)
        time.sleep(2)
        screenshot(dialog, "windows-apps.png")
    finally:
        stop(process)
        assets.close()


def open_applications(assets, catalogue_bytes, apps):
    """Starts app.exe on the asset server, waits for the catalogue and opens the dialog."""
    target = DATA / "apps" / "catalog.csv"
    target.unlink(missing_ok=True)
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": assets.base})
    window = wait_window(MAIN_TITLE)
    wait_for("the catalogue", lambda: target.exists() and target.read_bytes() == catalogue_bytes,
             60)
    click_colour(window, PRIMARY_BUTTON, left=2 / 3)  # "Ver Aplicativos"
    dialog = wait_window("Instalador de Aplicativos", 60)
    wait_for("the catalogue in the dialog",
             lambda: f"{apps} apps carregados do catálogo" in log_text(), 30)
    time.sleep(1)
    return process, window, dialog


def check_installer_signatures():
    unsigned, signed = signed_fixtures(PREFIX / "drive_c" / "e2e-signing")
    body = catalogue([("sem_assinatura", "SemAssinatura-Setup.exe", unsigned),
                      ("instalador_assinado", "Assinado-Setup.exe", signed)])
    assets = Assets({"catalog.csv": body, "SemAssinatura-Setup.exe": unsigned,
                     "Assinado-Setup.exe": signed})
    apps = DATA / "apps"
    for name in ("SemAssinatura-Setup.exe", "Assinado-Setup.exe"):
        (apps / name).unlink(missing_ok=True)
        (apps / (name + ".ran")).unlink(missing_ok=True)
    process = None
    try:
        process, window, dialog = open_applications(assets, body, 2)
        buttons = buttons_of_colour(dialog, PRIMARY_BUTTON)
        check(len(buttons) == 2, f"{len(buttons)} install buttons in the dialog")
        refused = "Erro ao iniciar instalador de Sem Assinatura: assinatura do instalador não " \
                  "verificada"
        started = "Instalador iniciado: Instalador Assinado (Assinado-Setup.exe)"
        for button in reversed(buttons):
            before = log_text()
            requests_before = len(assets.requests)
            click(dialog, *button)
            # A click that reaches the dialog while it is still being activated is lost; every
            # install here starts with a download, so a click without one is given once more.
            deadline = time.monotonic() + 20
            while len(assets.requests) == requests_before and time.monotonic() < deadline:
                time.sleep(0.5)
            if len(assets.requests) == requests_before:
                click(dialog, *button)
            outcome = wait_for("the installer's outcome", lambda: (
                "refused" if refused in log_text()[len(before):] else
                "started" if started in log_text()[len(before):] else None), 60)
            if outcome == "refused":
                warning = wait_window("Não foi possível iniciar a instalação", 30)
                check(not (apps / "SemAssinatura-Setup.exe.ran").exists(),
                      "the unsigned installer ran")
                click(warning, warning.client_width // 2, 20)
                subprocess.run(["xdotool", "key", "Escape"], check=True)
                wait_for("the warning to close", lambda: all(
                    w.title != warning.title for w in desktop()[1]), 30)
            else:
                wait_for("the signed installer's marker",
                         lambda: (apps / "Assinado-Setup.exe.ran").exists(), 60)
        check(refused in log_text() and started in log_text(), "both installers were tried")
        downloads = [path for path, _ in assets.requests]
        check("/SemAssinatura-Setup.exe" in downloads and "/Assinado-Setup.exe" in downloads,
              f"requests: {downloads}")
    finally:
        if process:
            stop(process)
        assets.close()


def lowest_button(window, colour):
    """The filled area of `colour` nearest the bottom: a wizard's or dialog's main button."""
    buttons = wait_for(f"a button in '{window.title}'", lambda: buttons_of_colour(window, colour),
                       30)
    return max(buttons, key=lambda centre: centre[1])


def open_solution(main, row_fraction):
    """Opens "Executar Solução" from the main window and runs the solution in the given row."""
    click_colour(main, SUCCESS_BUTTON, left=1 / 3, right=2 / 3)  # "Ver Soluções"
    picker = wait_window("Executar Solução", 30)
    time.sleep(1)
    click(picker, picker.client_width // 2, int(picker.client_height * row_fraction))
    time.sleep(0.5)
    click(picker, *lowest_button(picker, PRIMARY_BUTTON))  # "Executar Solução"


def open_wizard(row, title):
    """Picks the solution at `row` (a fraction of the list's height) in the main window."""
    open_solution(wait_window(MAIN_TITLE), row)
    wizard = wait_window(title, 30)
    time.sleep(1)
    return wizard


def next_step(wizard):
    click(wizard, *lowest_button(wizard, PRIMARY_BUTTON))  # "Próximo →" / "Concluir"
    time.sleep(1.5)


def check_proxy_solution():
    RECORD.unlink(missing_ok=True)
    wine("reg", "delete", INTERNET_SETTINGS, "/v", "ProxyServer", "/f")
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": "http://127.0.0.1:9"})
    try:
        wizard = open_wizard(0.70, "Configuração de Proxy")  # the third row
        next_step(wizard)
        click(wizard, *lowest_button(wizard, SUCCESS_BUTTON))  # "Aplicar Proxy Agora"
        wait_for("the proxy in the registry",
                 lambda: registry_value(INTERNET_SETTINGS, "ProxyServer") == "127.0.0.1:3128", 60)
        check(registry_value(INTERNET_SETTINGS, "ProxyEnable") == "dword:00000001",
              f"ProxyEnable: {registry_value(INTERNET_SETTINGS, 'ProxyEnable')}")
        recorded = wait_for("netsh", lambda: RECORD.exists() and RECORD.read_text("utf-8"), 30)
        check("netsh.exe winhttp" in recorded, f"recorded: {recorded}")
    finally:
        stop(process)


def check_network_wizard_loopback():
    RECORD.unlink(missing_ok=True)
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": "http://127.0.0.1:9"})
    try:
        wizard = open_wizard(0.30, "Verificação de Cabos de Rede")  # the first row
        next_step(wizard)
        next_step(wizard)
        click(wizard, *lowest_button(wizard, SUCCESS_BUTTON))  # the connectivity test
        pings = wait_for("the connectivity test", lambda: RECORD.exists() and [
            line for line in RECORD.read_text("utf-8").splitlines()
            if line.startswith("ping.exe")], 60)
        targets = {line.split()[-1] for line in pings}
        check(targets == {"127.0.0.1"}, f"pinged: {pings}")
    finally:
        stop(process)


def check_windows_at_150_percent():
    """On a 1920x1080 screen at 150 % (LogPixels 144): the main window keeps its 880x580 logical
    pixels, 1320x870 on the screen, and the logon window its 440x250, 660x375, with its margins
    scaled from the bottom-right corner of the work area."""
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": "http://127.0.0.1:9"})
    try:
        window = wait_window(MAIN_TITLE)
        check((window.client_width, window.client_height) == (1320, 870),
              f"main window {window.client_width}x{window.client_height}")
        time.sleep(2)
        screenshot(window, "windows-main-150.png")
    finally:
        stop(process)
    process = start("startup.exe")
    try:
        area = desktop()[0]
        wait_window(None, size=(660, 375), timeout=60)
        corner = (area[2] - 30 - 660, area[3] - 84 - 375)
        window = wait_window(None, size=(660, 375), timeout=5,
                             where=lambda w: (w.client_x, w.client_y) == corner)
        screenshot(window, "windows-startup-150.png")
    finally:
        stop(process)


def check_windows_at_200_percent_on_a_small_screen():
    """On a 1366x768 screen at 200 % (LogPixels 192) the main window and the solutions picker,
    whose content is taller than the screen leaves it, lie wholly inside the work area: their
    content scrolls instead."""
    def inside(window, area):
        return (window.x >= area[0] and window.y >= area[1] and
                window.x + window.width <= area[2] and window.y + window.height <= area[3])

    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": "http://127.0.0.1:9"})
    try:
        area = desktop()[0]
        main = wait_window(MAIN_TITLE)
        check(inside(main, area), f"main window at {main.x},{main.y} {main.width}x{main.height}"
              f" on the work area {area}")
        # "Ver Soluções", reached from the focused "Iniciar Checkup" with the keyboard: the
        # button may lie below the part of the window's content that shows.
        click(main, 3, 3)
        subprocess.run(["xdotool", "key", "Tab", "Return"], check=True)
        picker = wait_window("Executar Solução", 30)
        # Qt on Windows may resize a window again once it shows: look once it has settled.
        time.sleep(2)
        picker = wait_window("Executar Solução", 5)
        check(inside(picker, area), f"solutions picker at {picker.x},{picker.y} "
              f"{picker.width}x{picker.height} on the work area {area}")
    finally:
        stop(process)



def registry_key_exists(key):
    """Whether the key exists, read from an export of its parent (which must succeed)."""
    parent = key.rsplit("\\", 1)[0]
    export = PREFIX / "drive_c" / "e2e-export.reg"
    export.unlink(missing_ok=True)
    wine("regedit", "/E", windows_path(export), parent)
    check(export.exists(), f"regedit could not export {parent}")
    header = f"[{key}]".lower()
    return any(line.lower() == header for line in export.read_text(encoding="utf-16").splitlines())


def check_uninstall():
    # The silent removal an administrator runs: the uninstaller starts a copy of itself and
    # returns at once, so the removal is waited for.
    wine(INSTALL / "Uninstall.exe", "/S")
    run_key = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run"
    wait_for("the removal", lambda: not (INSTALL / "app.exe").exists() and
             registry_value(run_key, "Tarvo_Ombral", key_must_exist=True) is None, 60)
    for name in ("startup.exe", "checkup.exe", "Qt5Core.dll", "platforms/qwindows.dll"):
        check(not (INSTALL / name).exists(), f"{name} is still installed")
    uninstall_key = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall"
    check(not registry_key_exists(uninstall_key + r"\Tarvo-Ombral"),
          "the Apps & features entry is still there")
    # The user's log and downloads stay.
    check(LOG.is_file(), "the log went with the programs")


# --- what a real desk defends against, as far as Wine shows it --------------------------------


def check_system_programs_from_system_folder():
    # A ping.exe and a netsh.exe planted in the per-user program folder, where a search by name
    # finds them before the system folder: only the system folder's stand-ins may run.
    planted = [INSTALL / "ping.exe", INSTALL / "netsh.exe"]
    for path in planted:
        shutil.copy(Path(args.helpers) / "recorder.exe", path)
    try:
        records = []
        for run in (check_network_wizard_loopback, check_proxy_solution):
            try:
                run()
            finally:
                records += RECORD.read_text("utf-8").splitlines() if RECORD.exists() else []
        check(not [line for line in records if line.startswith("planted")],
              f"a planted program ran: {records}")
        check(any(line.startswith("ping.exe") for line in records) and
              any(line.startswith("netsh.exe") for line in records), f"recorded: {records}")
    finally:
        for path in planted:
            path.unlink(missing_ok=True)


def set_internet_settings(values):
    """Sets (a value) or deletes (None) values of the Internet settings."""
    for name, value in values.items():
        if value is None:
            wine("reg", "delete", INTERNET_SETTINGS, "/v", name, "/f")
        elif isinstance(value, int):
            wine("reg", "add", INTERNET_SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", str(value),
                 "/f", check_exit=0)
        else:
            wine("reg", "add", INTERNET_SETTINGS, "/v", name, "/t", "REG_SZ", "/d", value, "/f",
                 check_exit=0)


@contextlib.contextmanager
def internet_settings(values):
    """The Internet settings with `values` (see set_internet_settings) for the block's length."""
    before = {}
    for name in values:
        value = registry_value(INTERNET_SETTINGS, name)
        before[name] = int(value[6:], 16) if value and value.startswith("dword:") else value
    set_internet_settings(values)
    try:
        yield
    finally:
        set_internet_settings(before)


def fetch_catalogue_at_start(base, body):
    """Starts app.exe on the asset address `base` and waits for its start-up catalogue fetch."""
    target = DATA / "apps" / "catalog.csv"
    target.unlink(missing_ok=True)
    process = start("app.exe", env={"TARVO_OMBRAL_ASSETS_BASE": base})
    try:
        wait_for("the catalogue", lambda: target.exists() and target.read_bytes() == body, 60)
    finally:
        stop(process)


def check_proxy_per_address():
    # Loopback servers only: the "proxies" answer every request themselves and record it; the
    # asset address 127.0.0.2 has no server, so a request that wrongly goes direct fails there.
    body = catalogue([])
    direct = Assets({"catalog.csv": body})
    by_script_base = "http://127.0.0.2:9"
    manual = Assets({f"{by_script_base}/catalog.csv": body})
    scripted = Assets({f"{by_script_base}/catalog.csv": body})
    script = ("function FindProxyForURL(url, host) {\n"
              f"  if (host == \"127.0.0.2\") return \"PROXY {scripted.base[7:]}; DIRECT\";\n"
              "  return \"DIRECT\";\n}\n").encode()
    pac = Assets({"proxy.pac": script})
    try:
        with internet_settings({"ProxyEnable": 1, "ProxyServer": manual.base[7:],
                                "ProxyOverride": None, "AutoConfigURL": f"{pac.base}/proxy.pac"}):
            fetch_catalogue_at_start(by_script_base, body)
            check([path for path, _ in scripted.requests] == [f"{by_script_base}/catalog.csv"],
                  f"the script's proxy was asked {scripted.requests}")
            check(not manual.requests, f"the manual proxy was asked {manual.requests}")
            check(pac.requests, "the script was never fetched")

            # Without a script: the bypass list sends its addresses direct.
            set_internet_settings({"AutoConfigURL": None, "ProxyOverride": "<local>;127.0.0.1"})
            fetch_catalogue_at_start(direct.base, body)
            check([path for path, _ in direct.requests] == ["/catalog.csv"],
                  f"direct requests: {direct.requests}")
            check(not manual.requests, f"the manual proxy was asked {manual.requests}")
    finally:
        for server in (direct, manual, scripted, pac):
            server.close()


def check_refused_installer_removed_and_download_marked():
    with internet_settings({"ProxyEnable": 0}):  # the proxy wizard's check may have set one
        check_installer_signatures()
    apps = DATA / "apps"
    # The refused installer is gone, so the next "Instalar" downloads it afresh.
    check(not (apps / "SemAssinatura-Setup.exe").exists(), "the refused installer is still there")
    # The log names it as Windows writes a path.
    removed = f"Instalador recusado removido: {windows_path(apps)}\\SemAssinatura-Setup.exe"
    check(removed in log_text(), f"'{removed}' missing from the log")
    # The accepted one carries the mark of a file from the Internet (Wine keeps the stream in a
    # file beside it).
    stream = apps / "Assinado-Setup.exe:Zone.Identifier"
    check(stream.is_file(), "no Zone.Identifier stream on the downloaded installer")
    lines = stream.read_bytes().decode("ascii").split("\r\n")
    check(lines[:2] == ["[ZoneTransfer]", "ZoneId=3"], f"stream: {lines}")
    check(any(line.startswith("HostUrl=http://127.0.0.1:") and
              line.endswith("/Assinado-Setup.exe") for line in lines), f"stream: {lines}")
    check(any(line.startswith("ReferrerUrl=http://127.0.0.1:") and
              line.endswith("/catalog.csv") for line in lines), f"stream: {lines}")



# --- the shipped configuration ------------------------------------------------------------------
# The package as scripts/build-windows-release makes it (no test hooks, the organisation's
# settings pointed at loopback, signed with a certificate made for the run), installed over the
# test build while startup.exe runs, in a Wine prefix of its own.

VERSION_KEYS = ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "ProductName",
                "ProductVersion")
PROGRAMS = ("app.exe", "startup.exe", "checkup.exe", "checkup-engine.exe", "wallpaper.exe")


def version_strings(data):
    """The StringFileInfo values of a Windows file's version resource, read from its bytes."""
    start = data.find("StringFileInfo".encode("utf-16-le"))
    check(start >= 0, "no version information")
    values = {}
    for key in VERSION_KEYS:
        at = data.find((key + "\0").encode("utf-16-le"), start)
        if at < 0:
            continue
        at += len(key) * 2 + 2
        while data[at:at + 2] == b"\0\0":
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        values[key] = data[at:end].decode("utf-16-le")
    return values


def shipped_files():
    """The files of the shipped package, relative to its folder."""
    root = Path(args.shipped_files)
    return {path.relative_to(root): path for path in root.rglob("*") if path.is_file()}


def check_shipped_install():
    # An older install (the test build), its logon checkup running, then the shipped package.
    wine(args.installer, "/S", check_exit=0)
    process = start("startup.exe")
    wait_for("startup.exe's window", lambda: wait_window(None, size=(440, 250), timeout=60))
    check(process.poll() is None, "startup.exe ended before the upgrade")
    wine(args.shipped_installer, "/S", check_exit=0)
    process.wait(timeout=30)
    files = shipped_files()
    check(Path("app.exe") in files and Path("licenses/Qt/LICENSE.LGPL3") in files,
          f"not the shipped package's folder: {args.shipped_files}")
    for relative, source in files.items():
        target = INSTALL / relative
        check(target.is_file() and target.read_bytes() == source.read_bytes(),
              f"{relative} is not the shipped file")
    uninstall_key = (r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                     r"\Tarvo-Ombral")
    check(registry_value(uninstall_key, "Publisher", True) == args.organization,
          f"Publisher: {registry_value(uninstall_key, 'Publisher')}")
    size = registry_value(uninstall_key, "EstimatedSize", True)
    installed = sum(path.stat().st_size for path in INSTALL.rglob("*") if path.is_file())
    check(size is not None and size.startswith("dword:") and
          abs(int(size[6:], 16) - installed // 1024) < 1024, f"EstimatedSize: {size}")


def check_shipped_version_and_signatures():
    for program in PROGRAMS:
        data = (INSTALL / program).read_bytes()
        values = version_strings(data)
        expected = {"CompanyName": args.organization, "ProductName": "Tarvo - Ombral",
                    "FileVersion": "1.0.0", "ProductVersion": "1.0.0"}
        for key, value in expected.items():
            check(values.get(key) == value, f"{program}: {key} = {values.get(key)!r}")
        check(values.get("FileDescription", "").startswith("Tarvo - Ombral") and
              args.organization in values.get("LegalCopyright", ""), f"{program}: {values}")
        for declared in (b"PerMonitorV2, PerMonitor", b'level="asInvoker"',
                         b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'):
            check(declared in data, f"{program}: the manifest lacks {declared!r}")
    installer = Path(args.shipped_installer).read_bytes()
    values = version_strings(installer)
    check(values.get("CompanyName") == args.organization and
          values.get("ProductVersion") == "1.0.0", f"installer: {values}")
    # Stripped, and signed: every program and DLL, the uninstaller and the installer.
    signed = [path for path in INSTALL.rglob("*") if path.suffix.lower() in (".exe", ".dll")]
    check(INSTALL / "Uninstall.exe" in signed, "no Uninstall.exe")
    for path in signed + [Path(args.shipped_installer)]:
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", args.shipped_ca, "-in", path],
                                capture_output=True, text=True)
        check(verify.returncode == 0, f"{path.name} is not signed:\n{verify.stdout}{verify.stderr}")
        if path.suffix.lower() in (".exe", ".dll") and path.name != "Uninstall.exe":
            sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path],
                                      capture_output=True, text=True, check=True).stdout
            check(".debug_info" not in sections, f"{path.name} carries debug information")
    for licence in ("Qt/LICENSE.LGPL3", "Qt/copyright", "libcurl/COPYING", "GCC runtime/copyright",
                    "zlib/copyright"):
        check((INSTALL / "licenses" / licence).is_file(), f"licenses/{licence} is not installed")


def https_assets(files):
    """The asset server over HTTPS, on the loopback port the shipped build names."""
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.shipped_server_cert, args.shipped_server_key)
    return Assets(files, port=int(args.shipped_port), tls=tls)


def check_shipped_programs():
    # No proxy of an earlier check in the way: the programs go straight to loopback.
    for name in ("ProxyEnable", "ProxyServer"):
        wine("reg", "delete", INTERNET_SETTINGS, "/v", name, "/f")
    body = catalogue([("ferramenta_teste", "FerramentaTeste-Setup.exe", b"MZ")])
    assets = https_assets({"ativos/catalog.csv": body})
    target = DATA / "apps" / "catalog.csv"
    target.unlink(missing_ok=True)
    process = start("app.exe")
    try:
        wait_window(MAIN_TITLE)
        wait_for("the catalogue over HTTPS", lambda: target.exists() and target.read_bytes() == body,
                 60)
        check([path for path, _ in assets.requests][:1] == ["/ativos/catalog.csv"],
              f"requests: {assets.requests}")
    finally:
        stop(process)
        assets.close()
    # The logon checkup repairs the wallpaper; then the detection and remediation pair.
    desktop_key = r"HKEY_CURRENT_USER\Control Panel\Desktop"
    forget_wallpaper()
    process = start("startup.exe")
    try:
        code = process.wait(timeout=180)
    finally:
        stop(process)
    check(code == 0, f"startup.exe ended with {code}")
    generated = INSTALL / "assets" / "images" / "wallpaper_generated.png"
    value = registry_value(desktop_key, "Wallpaper", True)
    check(value is not None and value.lower() == windows_path(generated).lower(),
          f"Wallpaper value: {value}")
    checkup = INSTALL / "checkup.exe"
    wine(checkup, "--check-only", "--silent", check_exit=0)
    forget_wallpaper()
    wine(checkup, "--check-only", "--silent", check_exit=1)
    check(registry_value(desktop_key, "Wallpaper", True) is None, "the detection changed the value")
    wine(checkup, "--silent", check_exit=1)  # something was repaired
    wine(checkup, "--check-only", "--silent", check_exit=0)


def check_shipped_uninstall():
    # The documented form: a copy of the uninstaller run in place (_?=), which returns once the
    # removal is done, while the main window runs.
    process = start("app.exe")
    wait_window(MAIN_TITLE)
    copy = PREFIX / "drive_c" / "e2e-uninstall" / "Uninstall.exe"
    copy.parent.mkdir(exist_ok=True)
    shutil.copy(INSTALL / "Uninstall.exe", copy)
    try:
        # _?= takes the rest of the command line, spaces and all, without quotes.
        wine(Path(args.helpers) / "command_line.exe",
             f"{windows_path(copy)} /S _?={windows_path(INSTALL)}", check_exit=0)
        check(process.wait(timeout=10) is not None, "app.exe still runs")
    finally:
        stop(process)
    left = [str(path.relative_to(INSTALL)) for path in INSTALL.rglob("*") if path.is_file()]
    # The generated wallpaper stays: the desktop's Wallpaper value names it.
    check(left in ([], [str(Path("assets/images/wallpaper_generated.png"))]),
          f"left behind: {left}")
    run_key = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run"
    check(registry_value(run_key, "Tarvo_Ombral", True) is None, "the Run value is still there")
    check(not registry_key_exists(
        r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo-Ombral"),
        "the Apps & features entry is still there")


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--screenshots", default="")
    for option in ("shipped-installer", "shipped-files", "shipped-ca", "shipped-port",
                   "shipped-server-cert", "shipped-server-key", "organization"):
        parser.add_argument("--" + option, default="")
    parser.add_argument("check")
    args = parser.parse_args()
    try:
        globals()["check_" + args.check]()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
