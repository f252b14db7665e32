#!/usr/bin/python3
# Stand-in for the desktop's file chooser portal (xdg-desktop-portal), for
# the tools that drive the real window: owns org.freedesktop.portal.Desktop on
# the session bus it is started on and answers FileChooser.OpenFile and
# SaveFile with the path in the file named by $PORTAL_STUB_PICK_FILE (empty or
# missing: the user cancelled). Each call is logged, one line, to
# $PORTAL_STUB_LOG: the method, the title and the options' keys.
import os
import sys
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class FileChooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.requests = []

    def answer(self, method, sender, title, options):
        with open(os.environ.get("PORTAL_STUB_LOG", "/dev/null"), "a") as log:
            log.write("%s %s %s\n" % (method, title, ",".join(sorted(str(k) for k in options))))
        token = str(options.get("handle_token", "t%d" % len(self.requests)))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        self.requests.append(request)
        try:
            with open(os.environ.get("PORTAL_STUB_PICK_FILE", "")) as f:
                pick = f.read().strip()
        except OSError:
            pick = ""

        # The caller listens for the answer once it has the request's path.
        def respond():
            if pick:
                uri = "file://" + urllib.parse.quote(pick)
                request.Response(dbus.UInt32(0), {"uris": dbus.Array([uri], signature="s")})
            else:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return False

        GLib.timeout_add(300, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.answer("OpenFile", sender, title, options)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.answer("SaveFile", sender, title, options)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    chooser = FileChooser(bus)
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 (held for the life of the stand-in)
    print("portal stand-in ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
