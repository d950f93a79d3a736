#!/usr/bin/python3
# Drops files on an X window as a file manager does: an XDND drag source of
# its own (protocol version 5 at most) that offers the files as a
# text/uri-list, sends enter, position and drop to the window, answers the
# window's request for the selection and waits for its finished message.
# xdotool moves the pointer and presses keys but cannot drop files; this is
# the test tool that does, under the private Xvfb of the editor suites.
#
#   xdnd_drop.py <window id> <x> <y> <file>...
#
# <x> and <y> are window pixels. It prints "solto" and exits 0 once the window
# said it took the drop; exits 1 with a sentence on standard error otherwise.

import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

WAIT_S = 60.0


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


def main():
    if len(sys.argv) < 5:
        fail("uso: xdnd_drop.py <janela> <x> <y> <arquivo>...")
    target_id = int(sys.argv[1], 0)
    x, y = int(sys.argv[2]), int(sys.argv[3])
    files = sys.argv[4:]
    uris = "".join("file://" + urllib.parse.quote(f) + "\r\n" for f in files).encode()

    d = display.Display()
    root = d.screen().root
    atoms = {
        n: d.intern_atom(n)
        for n in ("XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
                  "XdndFinished", "XdndLeave", "XdndSelection", "XdndActionCopy",
                  "text/uri-list")
    }
    target = d.create_resource_object("window", target_id)
    aware = target.get_full_property(atoms["XdndAware"], Xatom.ATOM)
    if aware is None or len(aware.value) == 0:
        fail("a janela %s não aceita arquivos soltos (não tem XdndAware)." % sys.argv[1])
    version = min(5, int(aware.value[0]))

    # The source: a window of ours that owns the drag's selection.
    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                X.CopyFromParent)
    source.set_selection_owner(atoms["XdndSelection"], X.CurrentTime)
    if d.get_selection_owner(atoms["XdndSelection"]) != source:
        fail("não foi possível ficar com a seleção XdndSelection.")
    # The window pixel as a point of the screen, where XDND positions live.
    at = root.translate_coords(target, x, y)
    root_x, root_y = at.x, at.y

    def send(kind, data):
        event = protocol.event.ClientMessage(window=target, client_type=atoms[kind],
                                             data=(32, data))
        target.send_event(event, event_mask=X.NoEventMask)
        d.flush()

    def wait_for(what, handle):
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            while d.pending_events():
                result = handle(d.next_event())
                if result is not None:
                    return result
            time.sleep(0.02)
        fail("a janela não respondeu a tempo: " + what + ".")

    requested = []

    def answer_request(event):
        # The window asks for the files: they go into the property it named.
        if event.type != X.SelectionRequest:
            return None
        requestor = event.requestor
        prop = event.property if event.property != X.NONE else event.target
        if event.target == atoms["text/uri-list"]:
            requestor.change_property(prop, atoms["text/uri-list"], 8, uris)
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=event.time, requestor=requestor,
                                                selection=event.selection,
                                                target=event.target, property=prop)
        requestor.send_event(notify)
        d.flush()
        requested.append(event.target)
        return None

    send("XdndEnter", [source.id, version << 24, atoms["text/uri-list"], 0, 0])
    send("XdndPosition", [source.id, 0, (root_x << 16) | root_y, X.CurrentTime,
                          atoms["XdndActionCopy"]])

    def status(event):
        answer_request(event)
        if event.type == X.ClientMessage and event.client_type == atoms["XdndStatus"]:
            return event.data[1][1] & 1
        return None

    if not wait_for("XdndStatus", status):
        send("XdndLeave", [source.id, 0, 0, 0, 0])
        fail("a janela recusou os arquivos (XdndStatus sem aceite).")
    send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])

    def finished(event):
        answer_request(event)
        if event.type == X.ClientMessage and event.client_type == atoms["XdndFinished"]:
            return True
        return None

    wait_for("XdndFinished", finished)
    if not requested:
        fail("a janela terminou sem pedir os arquivos.")
    print("solto")


main()
