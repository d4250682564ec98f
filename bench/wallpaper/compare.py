"""Whole-process comparison of the wallpaper repair with its peers on one background, run by
bench/wallpaper/run. Every side is started cold as its own process and timed from start to exit;
the sides run in turn, round after round, so each ratio compares runs made side by side.

    /usr/bin/python3 compare.py BACKGROUND WORK_FOLDER BIN_FOLDER ROUNDS
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
SIZE, PADDING = 20, 20


def six_lines():
    host = os.uname().nodename
    user = os.environ.get("USER", "root")
    return "\n".join([f"Usuário: {user}", f"Computador: {host}", "IP: 192.0.2.2",
                      "MAC: 02:FC:00:00:00:01", "Domínio: Workgroup",
                      f"Sistema: Linux {os.uname().release}"])


def magick_command(background, output, lines, quality):
    command = ["convert", background, "-font", FONT, "-pointsize", str(SIZE),
               "-gravity", "NorthEast"]
    for i, line in enumerate(lines):
        y = PADDING + (SIZE + 5) * i
        command += ["-fill", "black"]
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx or dy:
                    # With NorthEast gravity the x offset counts from the right edge.
                    command += ["-annotate", f"+{PADDING - dx}+{y + dy}", line]
        command += ["-fill", "white", "-annotate", f"+{PADDING}+{y}", line]
    if quality:
        command += ["-quality", quality]
    return command + ["PNG24:" + output]


def main():
    background, work, bins, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    sandbox = os.path.join(work, "sandbox")
    images = os.path.join(sandbox, "assets", "images")
    os.makedirs(images, exist_ok=True)
    shutil.copy(background, os.path.join(images, "wallpaper.jpeg"))
    hive = os.path.join(sandbox, "HKCU.reg")
    ours_output = os.path.join(images, "wallpaper_generated.png")
    text = six_lines()
    text_file = os.path.join(work, "lines.txt")
    with open(text_file, "w", encoding="utf-8") as f:
        f.write(text)
    lines = text.split("\n")

    env = dict(os.environ, TARVO_OMBRAL_BASE_DIR=sandbox, TARVO_OMBRAL_HKCU=hive, DISPLAY="")
    env.pop("QT_QPA_PLATFORM", None)

    def reset_desktop():  # an empty hive: the check finds no wallpaper and the program repairs
        if os.path.exists(hive):
            os.remove(hive)

    out = lambda name: os.path.join(work, name + ".png")
    sides = [
        ("ours", [os.path.join(bins, "wallpaper")], ours_output, reset_desktop),
        ("floor", [os.path.join(bins, "wallpaper_bench"), "floor", background, out("floor")],
         out("floor"), None),
        ("C floor", [os.path.join(bins, "wallpaper_c_floor"), background, out("cfloor")],
         out("cfloor"), None),
        ("ImageMagick RGB default level", magick_command(background, out("im6"), lines, None),
         out("im6"), None),
        ("ImageMagick RGB level 1", magick_command(background, out("im1"), lines, "12"),
         out("im1"), None),
    ]
    if subprocess.run(["/usr/bin/python3", "-c", "import PIL"], capture_output=True).returncode:
        print("  (PIL is missing under /usr/bin/python3: install python3-pil to compare with it)")
    else:
        pil = os.path.join(HERE, "pil_wallpaper.py")
        for level in ("6", "1"):
            sides.append((f"PIL level {level}", ["/usr/bin/python3", pil, background,
                                                 out("pil" + level), level, text_file],
                          out("pil" + level), None))

    times = {name: [] for name, *_ in sides}
    for _ in range(rounds + 1):  # the first round warms the page cache and is not counted
        for name, command, _, prepare in sides:
            if prepare:
                prepare()
            start = time.perf_counter()
            result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            elapsed = (time.perf_counter() - start) * 1000
            if result.returncode != 0:
                sys.exit(f"{name} failed: {' '.join(command[:3])} ... ({result.returncode})")
            times[name].append(elapsed)
    for name in times:
        times[name] = times[name][1:]
    # With the wallpaper in place the program only checks, and ends.
    settled = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(sides[0][1], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        settled.append((time.perf_counter() - start) * 1000)

    ours = times["ours"]
    size = lambda path: os.path.getsize(path) / 1024
    print(f"  ours: median {statistics.median(ours):7.1f} ms, {size(ours_output):7.0f} KiB")
    goals = {"ImageMagick RGB default level": ("median", 3.0, ">="),
             "ImageMagick RGB level 1": ("min", 1.5, ">="), "C floor": ("median", 1.3, "<=")}
    for name, _, output, _ in sides[1:]:
        peer = times[name]
        if name in ("floor", "C floor"):
            ratios = sorted(o / p for o, p in zip(ours, peer))
            label = "ours / floor"
        else:
            ratios = sorted(p / o for o, p in zip(ours, peer))
            label = "peer / ours "
        print(f"  {name:30s} median {statistics.median(peer):7.1f} ms, {size(output):7.0f} KiB"
              f"  {label} min {ratios[0]:5.2f}  median {statistics.median(ratios):5.2f}"
              f"  max {ratios[-1]:5.2f}   size ours/peer {size(ours_output) / size(output):5.2f}")
        if name in goals:
            which, bound, sense = goals[name]
            value = ratios[0] if which == "min" else statistics.median(ratios)
            met = value >= bound if sense == ">=" else value <= bound
            print(f"    goal: {label.strip()} {which} {sense} {bound}: {value:.2f}, "
                  f"{'met' if met else 'NOT met'}")
    print(f"  ours with the wallpaper already in place (check only): median "
          f"{statistics.median(settled):5.1f} ms")


if __name__ == "__main__":
    main()
