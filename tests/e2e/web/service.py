"""What the browser tests and the web bench share about the installed service:
a free port on 127.0.0.1, whether it accepts, a bounded wait, the spools
in the installed settings file and a setting there, and the installed
vexl-web started and stopped."""

import os
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("waited %gs for %s" % (timeout, what))
        time.sleep(0.02)


def set_spools(prefix, spool):
    """Each program's spool under `spool`, made and named in the settings file
    that the install put under the prefix, and the run folder beside them."""
    settings = os.path.join(prefix, "etc", "vexl", "session.conf")
    with open(settings) as f:
        lines = f.read().split("\n")
    for folder in ("appgen", "reqgen", "run"):
        os.makedirs(os.path.join(spool, folder), mode=0o700, exist_ok=True)
    # appgen_spool, reqgen_spool and run_dir: spool/appgen, spool/reqgen, spool/run.
    lines = [("%s=%s" % (line.split("=")[0], os.path.join(spool, line.split("_")[0]))
              if line.startswith(("appgen_spool=", "reqgen_spool=", "run_dir=")) else line) for line in lines]
    with open(settings, "w") as f:
        f.write("\n".join(lines))


def set_setting(prefix, key, value):
    """`key` set to `value` in the settings file the install put under the
    prefix (its line replaced, or one added)."""
    settings = os.path.join(prefix, "etc", "vexl", "session.conf")
    with open(settings) as f:
        lines = [line for line in f.read().split("\n") if not line.startswith(key + "=")]
    with open(settings, "w") as f:
        f.write("\n".join(lines + ["%s=%s" % (key, value), ""]))


def start_vexl_web(prefix, program, log, *options):
    """The installed vexl-web for `program` at a free port of 127.0.0.1, its
    output to `log` (an open file, or subprocess.DEVNULL), once it listens:
    (the process, its port)."""
    port = free_port()
    server = subprocess.Popen([os.path.join(prefix, "bin", "vexl-web"), "--port", str(port)] + list(options)
                              + [program], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    wait_until(lambda: accepts(port) or server.poll() is not None, 15, "vexl-web to listen")
    if server.poll() is not None:
        said = ""
        if hasattr(log, "name"):
            log.flush()
            with open(log.name, "rb") as f:
                said = ": " + f.read().decode("utf-8", "replace")
        raise RuntimeError("vexl-web ended with status %s%s" % (server.returncode, said))
    return server, port


def stop_vexl_web(server, grace=20):
    """SIGTERM, and SIGKILL after `grace` seconds."""
    if server.poll() is not None:
        return
    server.terminate()
    try:
        server.wait(grace)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(10)
