#!/usr/bin/python3
"""A secret store on the session bus that never answers on its own.

It takes the secret store's bus name, writes the file ASKED when the first
call arrives, and holds every call until the file RELEASE appears; then it
answers each with an error. Usage: blocking_key_store.py ASKED RELEASE
"""
import os
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

asked, release = sys.argv[1], sys.argv[2]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
held = []


def hold(_bus, message):
    if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    if message.get_destination() == "org.freedesktop.DBus":
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    held.append(message)
    if not os.path.exists(asked):
        with open(asked, "w") as f:
            f.write(f"{message.get_interface()}.{message.get_member()}\n")
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


def poll():
    if not os.path.exists(release):
        return True
    for message in held:
        bus.send_message(dbus.lowlevel.ErrorMessage(
            message, "org.freedesktop.DBus.Error.Failed", "released"))
    held.clear()
    return True


bus.add_message_filter(hold)
bus.request_name("org.freedesktop.secrets")
GLib.timeout_add(50, poll)
print("ready", flush=True)
GLib.MainLoop().run()
