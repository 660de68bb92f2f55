#include "ui/ThunderbirdWindows.h"

#include <QGuiApplication>
#include <QThread>
#include <set>

#include "thunderbird/ProcessControl.h"

#ifdef TAVIX_HAVE_XCB_EWMH
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xproto.h>
#endif

namespace {
#ifdef TAVIX_HAVE_XCB_EWMH
// One connection for one run of the guard.
class CX11 {
public:
    CX11() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection)) return;
        if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) return;
        ready = true;
    }
    ~CX11() {
        if (ready) xcb_ewmh_connection_wipe(&ewmh);
        if (connection) xcb_disconnect(connection);
    }
    bool ready = false;
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screenNumber = 0;

    std::vector<STR_TOP_WINDOW> Windows() {
        std::vector<STR_TOP_WINDOW> out;
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screenNumber), &list, nullptr))
            return out;
        for (uint32_t i = 0; i < list.windows_len; ++i) {
            STR_TOP_WINDOW w;
            w.id = list.windows[i];
            uint32_t pid = 0;
            if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w.id), &pid, nullptr)) w.pid = static_cast<int>(pid);
            xcb_ewmh_get_utf8_strings_reply_t name;
            if (xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, w.id), &name, nullptr)) {
                w.title.assign(name.strings, name.strings_len);
                xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            }
            xcb_ewmh_get_atoms_reply_t types;
            if (xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, w.id), &types, nullptr)) {
                for (uint32_t t = 0; t < types.atoms_len; ++t)
                    if (types.atoms[t] == ewmh._NET_WM_WINDOW_TYPE_DIALOG) w.dialog = true;
                xcb_ewmh_get_atoms_reply_wipe(&types);
            }
            // A window transient for another is a dialog of it.
            xcb_get_property_reply_t* transient = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, w.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
            if (transient) {
                if (xcb_get_property_value_length(transient) >= 4) w.dialog = true;
                free(transient);
            }
            xcb_get_property_reply_t* cls = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
            if (cls) {
                const char* value = static_cast<const char*>(xcb_get_property_value(cls));
                const int length = xcb_get_property_value_length(cls);
                const std::string both(value, static_cast<size_t>(length));
                const size_t zero = both.find('\0');
                if (zero != std::string::npos) w.wmClass = both.substr(zero + 1, both.find('\0', zero + 1) - zero - 1);
                free(cls);
            }
            out.push_back(std::move(w));
        }
        xcb_ewmh_get_windows_reply_wipe(&list);
        return out;
    }

    void RequestClose(uint32_t window) {
        xcb_ewmh_request_close_window(&ewmh, screenNumber, window, XCB_CURRENT_TIME, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        xcb_flush(connection);
    }

    // Enter to a dialog: its default button answers it.
    void SendEnter(uint32_t window) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        if (!mapping) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int per = mapping->keysyms_per_keycode;
        xcb_keycode_t code = 0;
        for (int k = setup->min_keycode; k <= setup->max_keycode && code == 0; ++k)
            if (syms[(k - setup->min_keycode) * per] == 0xff0d) code = static_cast<xcb_keycode_t>(k);  // XK_Return
        free(mapping);
        if (code == 0) return;
        for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = code;
            event.root = xcb_setup_roots_iterator(setup).data->root;
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.time = XCB_CURRENT_TIME;
            xcb_send_event(connection, 1, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&event));
            xcb_flush(connection);
            if (type == XCB_KEY_PRESS) QThread::msleep(100);
        }
    }
};
#endif

std::set<int> ThunderbirdPids(const ProcessSelector& select) {
    std::set<int> pids;
    for (const auto& p : FindThunderbirdProcesses(select)) pids.insert(p.pid);
    return pids;
}
}  // namespace

std::vector<STR_TOP_WINDOW> ListTopLevelWindows() {
#ifdef TAVIX_HAVE_XCB_EWMH
    CX11 x;
    if (x.ready) return x.Windows();
#endif
    return {};
}

int CloseThunderbirdWindowsOnDesktop(const ProcessSelector& select) {
    const std::set<int> pids = ThunderbirdPids(select);
    if (pids.empty()) return 0;
    int asked = 0;
#ifdef TAVIX_HAVE_XCB_EWMH
    CX11 x;
    if (x.ready) {
        // Compose windows first, so that Thunderbird asks about unsent mail before it ends.
        for (uint32_t w : SelectGuardWindows(x.Windows(), GUARD_COMPOSE, pids)) x.RequestClose(w), ++asked;
        for (uint32_t w : SelectGuardWindows(x.Windows(), GUARD_DIALOG, pids)) x.SendEnter(w);
        for (uint32_t w : SelectGuardWindows(x.Windows(), GUARD_MAIN, pids)) x.RequestClose(w), ++asked;
        for (uint32_t w : SelectGuardWindows(x.Windows(), GUARD_DIALOG, pids)) x.SendEnter(w);
        if (asked > 0) return asked;
        // Thunderbird runs without a window on this display (another display, Wayland, or
        // still starting): it is asked to end by its process.
    }
#endif
    return CloseThunderbirdWindows(select);
}
