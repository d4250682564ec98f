#pragma once

// The application catalogue: the list of applications read from catalog.csv in the per-user
// applications folder, their installers' version information, and starting an installer.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

class Logger;

namespace platform {
class HeldFile;
}

namespace app_installer {

QString CATALOG_PATH();
// Longest field of a catalogue line, in bytes; a longer one is a bad line.
constexpr std::size_t MAX_CATALOG_FIELD_BYTES = 1024;
QString INSTALLERS_DIR();
// Publishers whose signatures may start an installer: certificate subject common names or
// SHA-256 thumbprints (build setting TARVO_ALLOWED_PUBLISHERS, entries separated by "|"). Empty:
// any signer that the system trusts.
QStringList ALLOWED_PUBLISHERS();

struct AppEntry {
    QString id;
    QString installer_filename;
    QString name;
    QString version;
    QString company;
    // Expected SHA-256 of the installer (lower-case hexadecimal) from the optional "sha256"
    // column; empty when the catalogue gives none.
    QString sha256;
    // The application's name from the optional "name" column; empty when the catalogue gives
    // none. It names the card until the installer's own version information does. (Its
    // initializer lets the many brace-initialized entries leave it out.)
    QString catalog_name = {};

    QString installer_path() const;
    // Something exists at installer_path(); asked afresh at every call.
    bool is_available() const;
    // The display texts never carry the invisible characters that reorder the text after them
    // (embeddings, overrides, isolates): they would reorder the message a name is shown in.
    QString display_name() const;
    QString display_version() const;
    QString display_company() const;
};

// Version information of an installer; each text is empty when not found.
struct ExeMetadata {
    QString name;
    QString version;
    QString company;
};

// Never fails: a file without (readable) version information gives empty texts.
ExeMetadata read_exe_metadata(const QString& path);

// "google_chrome" -> "Google Chrome": "_" becomes a blank, then every letter that starts the text
// or follows a character that is not a letter is upper case and every other letter lower case.
QString title_case_id(const QString& id);

// A plain file name: not empty, not "." or "..", and without "/", "\", ":" or any control
// character (a NUL would cut the name short where the file system reads it). It must also be a
// file name that Windows keeps as written: no device name (CON, NUL, COM1, "nul.exe"), none of
// < > " | ? *, no dot or blank at the end (Windows drops them), and no invisible character that
// reorders the text (after U+202E, "fatura…fdp.exe" shows as "faturaexe.pdf").
bool is_plain_file_name(const QString& name);

// `text` for a log line: control and invisible formatting characters written as <U+XXXX>.
QString visible_text(const QString& text);

// The bytes of the catalogue file at `path`, at most one more than a downloaded catalogue may
// hold; nothing, with the reason in `reason`, when it is no regular file (a FIFO, a device or a
// folder there is refused at once, never waited on) or cannot be read.
std::optional<QByteArray> read_catalog_file(const QString& path, QString* reason = nullptr);

// Why `data` cannot be read as a catalogue (its text is not UTF-8, it has no header line or the
// header lacks a required column); empty text when it can.
QString catalog_problem(const QByteArray& data);

// Why launch_installer started nothing, as far as it changes what the user is told.
enum class LaunchFailure {
    Other,         // no installer, a checksum mismatch, the system's refusal, elevation declined
    BadSignature,  // the signature check refused the file: it must not run
    PublisherNotAllowed,  // a valid signature, by a publisher the organisation does not allow
    RevocationUnknown,    // whether the signing certificate was revoked could not be learned
};

class CatalogService {
public:
    CatalogService();

    QList<AppEntry> get_all() const;
    void reload();
    // False when nothing was started; `failure`, when given, then says why.
    bool launch_installer(const AppEntry& app, LaunchFailure* failure = nullptr);

private:
    void _load();
    // Appends the entries of the catalogue's bytes; throws at the first broken record.
    void _read_entries(const QByteArray& data);
    // The checksum, the signature and the start, all on the held file; the cause of a failure,
    // or empty text once started.
    QString _check_and_start(const AppEntry& app, const platform::HeldFile& held,
                             LaunchFailure* failure, bool* refused_file);
    void _discard_refused(const QString& path);

    const Logger& logger_;
    QList<AppEntry> apps_;
};

}  // namespace app_installer

Q_DECLARE_METATYPE(app_installer::AppEntry)
