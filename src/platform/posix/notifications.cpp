/*
 * Sends a notification to the desktop's notification service over the D-Bus session bus and waits
 * for its reply. An empty optional means success; otherwise the result is a text that says what
 * went wrong, exceptions included.
 */
#include "platform/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>

namespace platform::notifications {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kCallTimeoutMs = 5000;

std::string describe(const QDBusError& error) {
    if (!error.isValid()) {
        return "erro desconhecido do D-Bus";
    }
    return (error.name() + QStringLiteral(": ") + error.message()).toStdString();
}

}  // namespace

std::optional<std::string> show(const Notification& notification) {
    // Refused before the bus is touched, so the caller gets a reason and no silent notification
    // appears in its place.
    if (notification.loop_sound) {
        return std::string("som em repetição não é suportado pelo serviço de notificações");
    }
    try {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return "barramento de sessão D-Bus indisponível (" + describe(bus.lastError()) + ")";
        }

        QVariantMap hints;
        // The server's default sound, played once: nothing is suppressed, nothing repeats.
        hints.insert(QStringLiteral("suppress-sound"), !notification.default_sound);
        // D-Bus values are typed and the urgency hint is a byte; a plain 1 would travel as a
        // 32-bit integer.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));

        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        // Order and types must match the signature of Notify. The unsigned zero replaces no
        // earlier notification, so each call asks for a new one.
        call << QString::fromStdString(notification.app_id)   // app_name
             << 0u                                            // replaces_id
             << QString()                                     // app_icon
             << QString::fromStdString(notification.title)    // summary
             << QString::fromStdString(notification.message)  // body
             << QStringList()                                 // actions
             << hints << expire_timeout_ms(notification.duration);

        // Blocks the calling thread for at most 5000 ms; a timeout comes back as an error message
        // and takes the branch below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return std::string("resposta inesperada do serviço de notificações");
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("erro desconhecido");
    }
}

}  // namespace platform::notifications
