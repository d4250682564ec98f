// The X server's monitors, asked through XCB and its RandR extension. XCB reports every failure
// as a value, where Xlib's default handlers would end the process on an X error or a lost
// connection.

#include "platform/monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::monitors {
namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

struct Connection {
    xcb_connection_t* handle;
    explicit Connection(xcb_connection_t* c) : handle(c) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { xcb_disconnect(handle); }
};

bool randr_at_least(xcb_connection_t* connection, unsigned major, unsigned minor) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present) {
        return false;
    }
    auto version = own(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    return version && (version->major_version > major ||
                       (version->major_version == major && version->minor_version >= minor));
}

// RandR 1.5: the server's own list of monitors, as desktops use it.
std::vector<Size> randr_monitors(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<Size> sizes;
    auto reply = own(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply) {
        return sizes;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        sizes.push_back({it.data->width, it.data->height});
    }
    return sizes;
}

// RandR 1.3: every CRTC that shows a mode.
std::vector<Size> randr_crtcs(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<Size> sizes;
    auto resources = own(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources) {
        return sizes;
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        auto crtc = own(xcb_randr_get_crtc_info_reply(
            connection, xcb_randr_get_crtc_info(connection, crtcs[i], resources->config_timestamp),
            nullptr));
        if (crtc && crtc->mode != XCB_NONE && crtc->width > 0 && crtc->height > 0) {
            sizes.push_back({crtc->width, crtc->height});
        }
    }
    return sizes;
}

std::vector<Size> query(const std::string& display) {
    std::vector<Size> sizes;
    int screen_number = 0;
    const Connection connection(xcb_connect(display.c_str(), &screen_number));
    if (xcb_connection_has_error(connection.handle)) {
        return sizes;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection.handle);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return sizes;
    }
    const xcb_screen_t* screen = screens.data;
    if (randr_at_least(connection.handle, 1, 5)) {
        sizes = randr_monitors(connection.handle, screen->root);
    }
    if (sizes.empty() && randr_at_least(connection.handle, 1, 3)) {
        sizes = randr_crtcs(connection.handle, screen->root);
    }
    if (sizes.empty() && !xcb_connection_has_error(connection.handle)) {
        sizes.push_back({screen->width_in_pixels, screen->height_in_pixels});
    }
    if (xcb_connection_has_error(connection.handle)) {
        sizes.clear();
    }
    return sizes;
}

// How long a display server has to answer before it counts as absent.
constexpr auto ANSWER_BOUND = std::chrono::seconds(2);

// The answer of one query, shared with the thread that asks: a server that never answers
// keeps that thread waiting in XCB (which has no time limit of its own) after the caller has
// gone on.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<Size> sizes;
};

// The latest query and its display. While it has no answer, later callers for the same display
// wait for that one instead of leaving one more thread behind.
std::mutex latest_mutex;
std::shared_ptr<Pending> latest;
std::string latest_display;

std::shared_ptr<Pending> ask(const std::string& display) {
    const std::lock_guard<std::mutex> guard(latest_mutex);
    if (latest && latest_display == display) {
        const std::lock_guard<std::mutex> answer(latest->mutex);
        if (!latest->finished) {
            return latest;
        }
    }
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, display] {
            std::vector<Size> sizes = query(display);
            const std::lock_guard<std::mutex> answer(pending->mutex);
            pending->sizes = std::move(sizes);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    latest = pending;
    latest_display = display;
    return pending;
}

}  // namespace

std::vector<Size> connected() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return {};
    }
    const std::shared_ptr<Pending> pending = ask(display);
    if (!pending) {
        return {};
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->done.wait_for(lock, ANSWER_BOUND, [&] { return pending->finished; })) {
        return {};
    }
    return pending->sizes;
}

}  // namespace platform::monitors
