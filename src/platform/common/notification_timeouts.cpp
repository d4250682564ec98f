#include "platform/notifications.h"

namespace platform::notifications {

// The display times of Windows' short and long toasts.
int expire_timeout_ms(Duration duration) {
    return duration == Duration::Long ? 25000 : 7000;
}

}  // namespace platform::notifications
