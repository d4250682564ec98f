#include "modules/app_installer/services/catalog_service.h"
#include "common/feature_module.h"

#include "common/services/github_assets_service.h"
#include "common/services/logger.h"
#include "common/text_decoding.h"
#include "config.h"
#include "modules/app_installer/services/csv_reader.h"
#include "modules/app_installer/services/installer_presence.h"
#include "platform/held_file.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"
#include "platform/shell.h"
#include "platform/signature.h"
#include "platform/version_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef TARVO_ALLOWED_PUBLISHERS
#define TARVO_ALLOWED_PUBLISHERS ""
#endif

namespace app_installer {
namespace {

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::u8path(path.toStdString());
}

int column_of(const std::vector<std::string>& header, const char* name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString field(const std::vector<std::string>& fields, int column) {
    return QString::fromStdString(fields[static_cast<std::size_t>(column)]).trimmed();
}

// The field of an optional column: empty when the file has no such column or the line is short.
QString optional_field(const std::vector<std::string>& fields, int column) {
    return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? field(fields, column)
                                                                           : QString();
}

// A record with bytes that are not UTF-8 (a catalogue saved in another encoding) cannot be read:
// its names would reach the folder and the repository with replacement characters in them.
void require_utf8(const std::vector<std::string>& fields, std::size_t line) {
    for (const std::string& field : fields) {
        if (!is_valid_utf8(QByteArray::fromRawData(field.data(), static_cast<int>(field.size())))) {
            throw std::runtime_error("texto fora de UTF-8 no registro da linha " +
                                     std::to_string(line));
        }
    }
}

// The catalogue's text. Editors on Windows like to start UTF-8 files with a byte-order mark; it
// is not part of the first column's name. A byte-order mark of UTF-16 names the file's encoding.
std::string_view catalogue_text(const QByteArray& data) {
    std::string_view text(data.constData(), static_cast<std::size_t>(data.size()));
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        throw std::runtime_error("o arquivo está em UTF-16, e não em UTF-8");
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return text;
}

// The columns the header names, by name.
struct Columns {
    int id = -1;
    int file = -1;
    int sha = -1;
    int name = -1;
};

// The columns every catalogue and every record must have, with their names.
std::array<std::pair<int, const char*>, 2> required_columns(const Columns& columns) {
    return {{{columns.id, "id"}, {columns.file, "installer_filename"}}};
}

// A header without a required column is a broken catalogue, lines or not.
Columns header_columns(const std::vector<std::string>& header, std::size_t line) {
    require_utf8(header, line);
    const Columns columns{column_of(header, "id"), column_of(header, "installer_filename"),
                          column_of(header, "sha256"), column_of(header, "name")};
    for (const auto& [column, name] : required_columns(columns)) {
        if (column < 0) {
            throw std::runtime_error(std::string("coluna obrigatória ausente: ") + name);
        }
    }
    return columns;
}

bool is_blank_record(const std::vector<std::string>& fields) {
    return fields.size() == 1 && fields[0].find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

QString file_sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    try {
        platform::sha256::Hasher hash;
        std::vector<char> block(1 << 20);
        for (;;) {
            const qint64 got = file.read(block.data(), static_cast<qint64>(block.size()));
            if (got < 0) {
                return {};
            }
            if (got == 0) {
                break;
            }
            hash.update(block.data(), static_cast<std::size_t>(got));
        }
        return QString::fromStdString(platform::sha256::to_hex(hash.finish()));
    } catch (const std::exception&) {
        return {};
    }
}

// The cause of a refused signature as the log and the user see it: each kind of refusal that says
// more than "not verified" has a message of its own.
QString refusal_cause(const platform::signature::Verdict& verdict) {
    using platform::signature::Refusal;
    const QString reason = QString::fromStdString(verdict.reason);
    switch (verdict.refusal) {
        case Refusal::PublisherNotAllowed:
            return QStringLiteral("editor do instalador não permitido: ") + reason;
        case Refusal::Revoked:
            return QStringLiteral("certificado do instalador revogado: ") + reason;
        case Refusal::RevocationUnknown:
            return QStringLiteral("revogação do certificado do instalador desconhecida: ") + reason;
        default:
            return QStringLiteral("assinatura do instalador não verificada: ") + reason;
    }
}

// Whether the refusal is the file's own fault, so that a fresh download is the way on. An absent
// verifier or an unreachable revocation list says nothing about the file, which stays.
bool condemns_file(platform::signature::Refusal refusal) {
    using platform::signature::Refusal;
    return refusal != Refusal::NoVerifier && refusal != Refusal::RevocationUnknown;
}

// What the user is told of a refused signature: a file that must not run, one by a publisher the
// organisation does not allow, or one whose certificate could not be checked for revocation.
LaunchFailure launch_failure_of(platform::signature::Refusal refusal) {
    using platform::signature::Refusal;
    switch (refusal) {
        case Refusal::PublisherNotAllowed:
            return LaunchFailure::PublisherNotAllowed;
        case Refusal::RevocationUnknown:
            return LaunchFailure::RevocationUnknown;
        default:
            return LaunchFailure::BadSignature;
    }
}

// The controls whose effect lasts past themselves (embeddings, overrides, isolates), which
// would also reorder the message a name is shown in.
bool is_lasting_bidi_control(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Invisible characters that reorder the text around them: a file name with one can look as if it
// had another extension ("fatura<U+202E>fdp.exe" shows as "faturaexe.pdf"). Besides the lasting
// ones, the marks that act on their neighbours only.
bool is_bidi_control(QChar c) {
    const char16_t u = c.unicode();
    return is_lasting_bidi_control(c) || u == 0x061C || u == 0x200E || u == 0x200F;
}

// What Windows refuses in a file name besides the separators and control characters.
bool is_refused_by_windows(QChar c) {
    return QStringLiteral("<>\"|?*").contains(c);
}

// CON, NUL, COM1 and the other device names, also with an extension ("nul.exe") and blanks
// before it: Windows opens the device for any of them, never a file in the folder.
bool is_device_name(const QString& name) {
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                     QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(stem)) {
        return true;
    }
    const bool port =
        stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"));
    return port && stem.size() == 4 &&
           (stem[3].isDigit() || QStringLiteral("\u00B9\u00B2\u00B3").contains(stem[3]));
}

QString without_lasting_bidi_controls(QString text) {
    // Looked for first on the shared text: a name without them is returned without a copy.
    if (std::none_of(text.cbegin(), text.cend(), is_lasting_bidi_control)) {
        return text;
    }
    text.truncate(static_cast<int>(
        std::remove_if(text.begin(), text.end(), is_lasting_bidi_control) - text.begin()));
    return text;
}

}  // namespace

QStringList ALLOWED_PUBLISHERS() {
    QStringList publishers;
    for (const QString& entry :
         QString::fromUtf8(TARVO_ALLOWED_PUBLISHERS).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty()) {
            publishers << entry.trimmed();
        }
    }
    return publishers;
}

QString INSTALLERS_DIR() {
    return config::APPS_DIR();
}

QString CATALOG_PATH() {
    return QDir(config::APPS_DIR()).filePath(QStringLiteral("catalog.csv"));
}

QString AppEntry::installer_path() const {
    return QDir(INSTALLERS_DIR()).filePath(installer_filename);
}

bool AppEntry::is_available() const {
    std::error_code ec;
    return std::filesystem::exists(native_path(installer_path()), ec);
}

QString AppEntry::display_name() const {
    // A name of nothing but those controls counts as none.
    for (const QString& given : {name, catalog_name}) {
        const QString shown = without_lasting_bidi_controls(given);
        if (!shown.isEmpty()) {
            return shown;
        }
    }
    return without_lasting_bidi_controls(title_case_id(id));
}

QString AppEntry::display_version() const {
    return version.isEmpty() ? QString()
                             : QStringLiteral("v") + without_lasting_bidi_controls(version);
}

QString AppEntry::display_company() const {
    return without_lasting_bidi_controls(company);
}

QString title_case_id(const QString& id) {
    QString text = id;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString out;
    out.reserve(text.size());
    bool after_letter = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            out += after_letter ? c.toLower() : c.toUpper();
            after_letter = true;
        } else {
            out += c;
            after_letter = false;
        }
    }
    return out;
}

bool is_plain_file_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.endsWith(QLatin1Char('.')) &&
           !name.endsWith(QLatin1Char(' ')) && !is_device_name(name) &&
           std::none_of(name.begin(), name.end(), [](QChar c) {
               return c.category() == QChar::Other_Control || is_bidi_control(c) ||
                      is_refused_by_windows(c);
           });
}

QString visible_text(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            shown += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            shown += c;
        }
    }
    return shown;
}

namespace {

// An installer by the catalogue's own name would be the catalogue: its download would overwrite
// the catalogue, and a refused launch would delete it. Compared as Windows names files, without
// regard to letter case (a plain file name has no dots or blanks at the end to ignore).
bool names_the_catalogue(const QString& name) {
    return name.compare(github_assets::CATALOG_FILENAME, Qt::CaseInsensitive) == 0;
}

// Why an installer file name cannot be taken, or nothing when it can.
QString refused_installer_name(const QString& name) {
    if (!is_plain_file_name(name)) {
        return QStringLiteral("nome de instalador inválido:");
    }
    if (names_the_catalogue(name)) {
        return QStringLiteral("o instalador teria o nome do catálogo:");
    }
    // Listed as present, it would show another download's partial bytes, and its own download
    // would write into that one's files.
    if (github_assets::is_download_working_file(name)) {
        return QStringLiteral("o instalador teria o nome de um arquivo temporário de download:");
    }
    return {};
}

// The file's bytes, never more than a downloaded catalogue may hold, whatever put the file there.
QByteArray catalogue_bytes(const QString& path) {
    QString reason;
    std::optional<QByteArray> read = read_catalog_file(path, &reason);
    if (!read) {
        throw std::runtime_error(reason.toStdString());
    }
    if (read->size() > github_assets::MAX_CATALOG_BYTES) {
        throw std::runtime_error("o arquivo passa de " +
                                 std::to_string(github_assets::MAX_CATALOG_BYTES >> 20) + " MiB");
    }
    return std::move(*read);
}

// The entry a record describes; nothing, with a warning, when its installer name cannot be taken.
// A record without a required field breaks the catalogue.
std::optional<AppEntry> entry_of(const std::vector<std::string>& fields, const Columns& columns,
                                 std::size_t line, const Logger& logger) {
    require_utf8(fields, line);
    for (const auto& [column, name] : required_columns(columns)) {
        if (static_cast<std::size_t>(column) >= fields.size()) {
            throw std::runtime_error("campo " + std::string(name) + " ausente na linha " +
                                     std::to_string(line));
        }
    }
    AppEntry entry;
    entry.id = field(fields, columns.id);
    entry.installer_filename = field(fields, columns.file);
    const QString refusal = refused_installer_name(entry.installer_filename);
    if (!refusal.isEmpty()) {
        logger.warning(QStringLiteral("Entrada da linha %1 do catálogo ignorada: %2 \"%3\"")
                           .arg(line)
                           .arg(refusal, visible_text(entry.installer_filename)));
        return std::nullopt;
    }
    entry.sha256 = optional_field(fields, columns.sha).toLower();
    entry.catalog_name = optional_field(fields, columns.name);
    return entry;
}

}  // namespace

ExeMetadata read_exe_metadata(const QString& path) {
    namespace vi = platform::version_info;
    ExeMetadata meta;
    try {
        const std::filesystem::path file = native_path(path);
        const std::size_t size = vi::size(file);
        if (size == 0) {
            return meta;
        }
        std::vector<std::uint8_t> buffer(size);
        if (!vi::read(file, buffer)) {
            return meta;
        }
        const std::vector<vi::Translation> translations = vi::translations(buffer);
        if (translations.empty()) {
            return meta;
        }
        const QString prefix = QStringLiteral("\\StringFileInfo\\%1%2\\")
                                   .arg(translations[0].language, 4, 16, QLatin1Char('0'))
                                   .arg(translations[0].code_page, 4, 16, QLatin1Char('0'))
                                   .toUpper();
        const auto query = [&](const char* key) {
            auto value = vi::query_string(buffer, (prefix + QLatin1String(key)).toStdString());
            return value ? QString::fromStdString(*value).trimmed() : QString();
        };
        meta.name = query("ProductName");
        meta.version = query("FileVersion");
        meta.company = query("CompanyName");
        for (int i = 0; i < meta.version.size(); ++i) {
            if (meta.version[i].isSpace()) {
                meta.version.truncate(i);
                break;
            }
        }
    } catch (const std::exception&) {
        // What was read so far stands.
    }
    return meta;
}

std::optional<QByteArray> read_catalog_file(const QString& path, QString* reason) {
    std::string error;
    const std::optional<std::string> bytes = platform::regular_file::read(
        native_path(path), static_cast<std::size_t>(github_assets::MAX_CATALOG_BYTES) + 1,
        platform::regular_file::Larger::Cut, &error);
    if (!bytes) {
        if (reason) {
            *reason = QString::fromStdString(error);
        }
        return std::nullopt;
    }
    return QByteArray(bytes->data(), static_cast<int>(bytes->size()));
}

QString catalog_problem(const QByteArray& data) {
    try {
        CsvReader reader(catalogue_text(data), MAX_CATALOG_FIELD_BYTES);
        std::vector<std::string> header;
        if (!reader.next(header)) {
            return reader.error().empty() ? QStringLiteral("arquivo vazio")
                                          : QString::fromStdString(reader.error());
        }
        header_columns(header, reader.line());
        return {};
    } catch (const std::exception& e) {
        return exception_text(e);
    }
}

CatalogService::CatalogService() : logger_(get_logger(QStringLiteral("CatalogService"))) {
    _load();
}

QList<AppEntry> CatalogService::get_all() const {
    return apps_;
}

void CatalogService::reload() {
    apps_.clear();
    _load();
}

void CatalogService::_load() {
    const QString path = CATALOG_PATH();
    if (!QFileInfo::exists(path)) {
        logger_.warning(QStringLiteral("Catálogo não encontrado: ") + path);
        return;
    }
    try {
        _read_entries(catalogue_bytes(path));
        logger_.info(QStringLiteral("%1 apps carregados do catálogo").arg(apps_.size()));
    } catch (const std::exception& e) {
        logger_.error(QStringLiteral("Erro ao carregar catálogo: ") + exception_text(e));
    }
}

void CatalogService::_read_entries(const QByteArray& data) {
    CsvReader reader(catalogue_text(data), MAX_CATALOG_FIELD_BYTES);
    std::vector<std::string> header;
    std::vector<std::string> fields;
    if (reader.next(header)) {
        const Columns columns = header_columns(header, reader.line());
        // One listing of the folder answers for every entry.
        const InstallerListing installers(INSTALLERS_DIR());
        while (reader.next(fields)) {
            if (is_blank_record(fields)) {
                continue;
            }
            std::optional<AppEntry> entry = entry_of(fields, columns, reader.line(), logger_);
            if (!entry) {
                continue;
            }
            if (installers.contains(*entry)) {
                const ExeMetadata meta = read_exe_metadata(entry->installer_path());
                entry->name = meta.name;
                entry->version = meta.version;
                entry->company = meta.company;
            }
            apps_.append(std::move(*entry));
        }
    }
    // What was read up to a broken record stays.
    if (!reader.error().empty()) {
        throw std::runtime_error(reader.error());
    }
}

bool CatalogService::launch_installer(const AppEntry& app, LaunchFailure* failure) {
    const QString path = app.installer_path();
    if (failure) {
        *failure = LaunchFailure::Other;
    }
    if (!app.is_available()) {
        logger_.warning(QStringLiteral("Instalador não encontrado: ") + path);
        return false;
    }
    QString cause;
    bool refused_file = false;
    {
        // Held from the first check to the start, so that what starts is what was checked.
        std::string hold_error;
        const std::unique_ptr<platform::HeldFile> held =
            platform::HeldFile::hold(native_path(path), &hold_error);
        if (!held) {
            cause = QString::fromStdString(hold_error);
        } else {
            cause = _check_and_start(app, *held, failure, &refused_file);
        }
    }
    // The name comes from the catalogue or the installer, the cause may quote the signer: a line
    // break in either must not start a record of its own in the log.
    const QString name = visible_text(app.display_name());
    if (!cause.isEmpty()) {
        logger_.error(
            QStringLiteral("Erro ao iniciar instalador de %1: %2").arg(name, visible_text(cause)));
        if (refused_file) {
            _discard_refused(path);
        }
        return false;
    }
    logger_.info(QStringLiteral("Instalador iniciado: %1 (%2)").arg(name, app.installer_filename));
    return true;
}

QString CatalogService::_check_and_start(const AppEntry& app, const platform::HeldFile& held,
                                         LaunchFailure* failure, bool* refused_file) {
    const QString seen = QString::fromStdString(held.path().u8string());
    if (!app.sha256.isEmpty() && file_sha256(seen) != app.sha256) {
        *refused_file = true;
        return QStringLiteral("o arquivo não confere com o SHA-256 do catálogo");
    }
    std::vector<std::string> publishers;
    for (const QString& publisher : ALLOWED_PUBLISHERS()) {
        publishers.push_back(publisher.toStdString());
    }
    const auto verdict = platform::signature::verify_executable(held.path(), publishers);
    if (!verdict.verified) {
        *refused_file = condemns_file(verdict.refusal);
        if (failure) {
            *failure = launch_failure_of(verdict.refusal);
        }
        return refusal_cause(verdict);
    }
    const auto result = platform::shell::run_as_admin(held);
    return result.started ? QString() : QString::fromStdString(result.error);
}

void CatalogService::_discard_refused(const QString& path) {
    // A refused file left in place would count as a present installer and be refused again;
    // without it the next "Instalar" downloads it afresh.
    QFile file(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (file.remove()) {
        logger_.warning(QStringLiteral("Instalador recusado removido: ") + shown);
    } else {
        logger_.error(QStringLiteral("Não foi possível remover o instalador recusado %1: %2")
                          .arg(shown, file.errorString()));
    }
}

}  // namespace app_installer
