// The built-in bridge: a Python program that starts LibreOffice as a listener and converts
// documents through its UNO interface, one request line at a time. Run by python3 with
// LibreOffice's "uno" module (Debian: python3-uno).
//
// Arguments: the converter program, the profile URL, the name of the UNO pipe, the private
// folder (its tmp/ becomes the converter's TMPDIR, so the converter's own temporary folders
// go with ours). The protocol is the one WordConverter describes. The documents are loaded
// hidden and read-only, with macros never run and links never updated, and stored with the
// "Rich Text Format" filter, which is what `--convert-to rtf` does for a text document.
//
// When its input ends (the program that started it has closed it, or died), the bridge
// kills the converter, removes the converter's sockets and the private folder, and ends:
// nothing is left behind even when nobody is there to clean up after it.
#include "word_import_bridge.h"

namespace rivavez::documents {

const char *const kBridgeScript = R"PY(
import hashlib, os, queue, shutil, signal, subprocess, sys, threading, time

program, profile_url, pipe_name, scratch = sys.argv[1:5]

def reply(text):
    sys.stdout.write(text.replace("\n", " ") + "\n")
    sys.stdout.flush()

def sockets():
    digest = hashlib.md5(profile_url.encode("utf-16-le")).digest()
    names = ["SingleOfficeIPC_" + "".join("%x" % b for b in digest), pipe_name]
    return ["%s/OSL_PIPE_%d_%s" % (d, os.getuid(), n) for d in ("/tmp", "/var/tmp") for n in names]

def group_members():
    me, members = os.getpid(), []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == os.getpgrp() and fields[0] != "Z":
            members.append(int(entry))
    return members

def end_everything():
    deadline = time.time() + 3
    while time.time() < deadline:
        members = group_members()
        if not members:
            break
        for pid in members:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.02)
    for path in sockets():
        try:
            os.unlink(path)
        except OSError:
            pass
    shutil.rmtree(scratch, ignore_errors=True)
    os.killpg(0, signal.SIGKILL)

ending = threading.Event()

def main():
    try:
        import uno
        from com.sun.star.beans import PropertyValue
        from com.sun.star.connection import NoConnectException
    except Exception as e:
        reply("unavailable " + str(e))
        return

    threading.Thread(target=read_requests, daemon=True).start()

    def office_gone():
        if office.poll() is not None:
            return True
        try:
            desktop.getFrames()
            return False
        except Exception:
            return True

    def prop(name, value):
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    tmp = os.path.join(scratch, "tmp")
    os.makedirs(tmp, exist_ok=True)
    office = subprocess.Popen([program, "-env:UserInstallation=" + profile_url, "--headless", "--invisible",
                               "--norestore", "--nolockcheck", "--nologo", "--nodefault",
                               "--accept=pipe,name=%s;urp;" % pipe_name],
                              stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=sys.stderr,
                              env=dict(os.environ, TMPDIR=tmp))

    def crashed():
        try:
            code = office.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return "crashed"
        return "crashed signal %d" % -code if code < 0 else "crashed exit %d" % code

    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    while True:
        if office.poll() is not None:
            reply(crashed())
            return
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe_name)
            break
        except NoConnectException:
            time.sleep(0.05)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    reply("ready")

    while True:
        source, infilter, target = requests.get().split("\t")
        load = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0)]
        if infilter:
            name, _, options = infilter.partition(":")
            load.append(prop("FilterName", name))
            if options:
                load.append(prop("FilterOptions", options))
        document = None
        try:
            try:
                document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, tuple(load))
            except Exception:
                if office_gone():
                    raise
                document = None
            if document is None:
                reply("error Error: source file could not be loaded")
                continue
            document.storeToURL(uno.systemPathToFileUrl(target),
                                (prop("FilterName", "Rich Text Format"), prop("Overwrite", True)))
            reply("ok")
        except Exception as e:
            if office_gone():
                reply(crashed())
                return
            reply("error Error: " + str(e).split("\n")[0])
        finally:
            if document is not None:
                try:
                    document.close(True)
                except Exception:
                    pass

requests = queue.Queue()

def read_requests():
    for line in sys.stdin:
        requests.put(line.rstrip("\n"))
    ending.set()
    end_everything()

try:
    main()
finally:
    # Once the input has ended, the cleanup thread ends everything, this process included:
    # returning now would stop that thread half-way.
    while ending.is_set():
        time.sleep(1)
)PY";

} // namespace rivavez::documents
