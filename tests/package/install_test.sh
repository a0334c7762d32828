#!/bin/sh
# The Debian package installed for real on this machine, as root:
#   apt-get install of the package; its accounts, group, spools, run folder,
#   drop-in and units; what sshd makes of the drop-in (sshd -T) for its
#   accounts and for any other; `vexl-session status` clean, then each fault
#   made on purpose and seen; `vexl-session open` with a password and a key,
#   and real ssh logins reaching the programs through a private sshd on
#   127.0.0.1 that includes the drop-in; --reinstall and an upgrade keeping
#   an edited setting, art, the password and the key; purge.
# The machine is left as it was, whatever happens (the trap below): the
# package purged, the accounts and group it keeps on purge removed, its
# folders gone, the private sshd stopped. A machine that already has any of
# them is not touched: the test says so and stops.
#
#   sh tests/package/install_test.sh build/vexl_1.0.0_amd64.deb
set -eu

deb=$(realpath "${1:?usage: install_test.sh PACKAGE.deb}")
if [ "$(id -u)" -ne 0 ]; then
  echo "install test skipped: installing the package needs root"
  exit 0
fi

accounts="apply request"
groups="vexl apply request"
paths="/etc/vexl /etc/ssh/sshd_config.d/vexl.conf /var/spool/vexl /var/lib/vexl /run/vexl /usr/bin/vexl-session
       /usr/lib/systemd/system/vexl-web@.service /usr/lib/tmpfiles.d/vexl.conf"
already=""
dpkg-query -W -f='${Status}' vexl 2>/dev/null | grep -qv '^unknown\|not-installed' && already="$already the package vexl,"
for a in $accounts; do getent passwd "$a" >/dev/null && already="$already the account $a,"; done
for g in $groups; do getent group "$g" >/dev/null && already="$already the group $g,"; done
for p in $paths; do [ -e "$p" ] && already="$already $p,"; done
if [ -n "$already" ]; then
  echo "install test skipped: this machine already has${already%,}; the test makes and removes them itself"
  exit 0
fi

tmp=$(mktemp -d /tmp/vexl_install.XXXXXX)
chmod 755 "$tmp"
sshd_pid=""
made_privsep=""
failures=0

cleanup() {
  status=$?
  trap - EXIT INT TERM
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; fi
  for p in $(cat "$tmp/ssh.pids" 2>/dev/null); do pkill -P "$p" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' vexl 2>/dev/null | grep -qv 'not-installed'; then
    DEBIAN_FRONTEND=noninteractive dpkg --purge vexl >"$tmp/cleanup.log" 2>&1 || true
  fi
  # What a purge keeps on purpose (the accounts, the group, a spool that
  # holds something) was made by this test alone.
  for a in $accounts; do
    pkill -KILL -u "$a" 2>/dev/null || true
    getent passwd "$a" >/dev/null && userdel "$a" 2>/dev/null
  done
  for g in $groups; do getent group "$g" >/dev/null && groupdel "$g" 2>/dev/null; done
  rm -rf /var/spool/vexl /var/lib/vexl /run/vexl /etc/vexl
  rm -f /etc/ssh/sshd_config.d/vexl.conf
  [ -z "$made_privsep" ] || rmdir /run/sshd 2>/dev/null || true
  left=""
  for a in $accounts; do getent passwd "$a" >/dev/null && left="$left account $a,"; done
  for g in $groups; do getent group "$g" >/dev/null && left="$left group $g,"; done
  for p in $paths; do [ -e "$p" ] && left="$left $p,"; done
  if [ -n "$left" ]; then
    echo "install test: the machine is not as it was:${left%,}" >&2
    status=1
  fi
  rm -rf "$tmp"
  if [ "$status" -eq 0 ]; then echo "install test: passed, the machine left as it was"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "install test: FAILED: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # WHAT GOT WANTED
  [ "$2" = "$3" ] || fail "$1: got '$2', wanted '$3'"
}
# Waits up to SECONDS for COMMAND to succeed.
wait_for() {
  limit=$1
  shift
  i=0
  while [ "$i" -lt "$((limit * 10))" ]; do
    if sh -c "$*" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
apt() {
  DEBIAN_FRONTEND=noninteractive timeout 300 apt-get -o DPkg::Lock::Timeout=120 -y -q --no-install-recommends "$@" \
    </dev/null >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get $*"; exit 1; }
}
status_of() {  # the output of vexl-session status, its exit status last
  out=$(/usr/bin/vexl-session status 2>&1) && rc=0 || rc=$?
  printf '%s\nexit %s\n' "$out" "$rc"
}

# --- Installed, closed ------------------------------------------------------------
apt install "$deb"

for a in "apply appgen" "request reqgen"; do
  set -- $a
  expect_eq "$1's shell and home" "$(getent passwd "$1" | cut -d: -f6,7)" "/var/lib/vexl/$1:/usr/bin/vexl-session"
  expect_eq "$1's password" "$(passwd -S "$1" | cut -d' ' -f2)" L
  [ "$(id -u "$1")" -lt 1000 ] || fail "$1 is no system account"
  id -nG "$1" | tr ' ' '\n' | grep -qx vexl || fail "$1 is not in group vexl"
done
while read -r path owner mode; do
  expect_eq "$path" "$(stat -c '%U:%G %a' "$path" 2>&1)" "$owner $mode"
done <<EOF
/var/spool/vexl/appgen apply:vexl 1770
/var/spool/vexl/reqgen request:vexl 1770
/run/vexl root:vexl 1770
/var/lib/vexl/apply root:root 755
/var/lib/vexl/request root:root 755
/etc/ssh/sshd_config.d/vexl.conf root:root 644
/usr/lib/systemd/system/vexl-web@.service root:root 644
EOF
dpkg-query -W -f='${Conffiles}\n' vexl | grep -q '^ /etc/ssh/sshd_config.d/vexl.conf ' ||
  fail "the drop-in is no conffile"
[ -z "$(find /etc/systemd/system -name 'vexl-web@*' 2>/dev/null)" ] || fail "a web unit is enabled by the install"

# --- What sshd makes of the drop-in, whatever the main file says after it --------
ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
main_file() {  # the private sshd's settings, with or without the drop-in
  printf 'Port %s\nListenAddress 127.0.0.1\nHostKey %s/host_key\nPidFile %s/sshd.pid\n' "$port" "$tmp" "$tmp"
  printf 'UsePAM yes\nKbdInteractiveAuthentication no\nLogLevel VERBOSE\n'
  [ "$1" = without ] || echo "Include /etc/ssh/sshd_config.d/vexl.conf"
  printf 'PasswordAuthentication no\nPermitTTY no\nAllowTcpForwarding yes\nPermitTunnel yes\nX11Forwarding yes\n'
  printf 'PermitUserRC yes\nMaxStartups 10:30:100\n'
}
main_file with >"$tmp/sshd_config"
main_file without >"$tmp/sshd_config.without"
for user in root nobody; do
  /usr/sbin/sshd -T -f "$tmp/sshd_config" -C "user=$user,host=h,addr=127.0.0.1" >"$tmp/with" ||
    fail "sshd -T with the drop-in"
  /usr/sbin/sshd -T -f "$tmp/sshd_config.without" -C "user=$user,host=h,addr=127.0.0.1" >"$tmp/without"
  cmp -s "$tmp/with" "$tmp/without" || { diff "$tmp/without" "$tmp/with" >&2; fail "the drop-in changes sshd for $user"; }
done
for user in apply request; do
  /usr/sbin/sshd -T -f "$tmp/sshd_config" -C "user=$user,host=h,addr=127.0.0.1" >"$tmp/with"
  for want in "forcecommand /usr/bin/vexl-session" "disableforwarding yes" "permittunnel no" "permituserrc no" \
              "permittty yes" "passwordauthentication yes"; do
    grep -qx "$want" "$tmp/with" || fail "sshd for $user: no '$want' ($(grep "^${want%% *} " "$tmp/with"))"
  done
done

# --- status: clean, then each fault on purpose ---------------------------------------
# max_sessions within the machine's MaxStartups (a crowd of that many
# logging in at once is not dropped): also the sysop's edited setting.
startups=$(/usr/sbin/sshd -T -C user=apply,host=h,addr=127.0.0.1 | sed -n 's/^maxstartups \([0-9]*\).*/\1/p')
sessions=$((startups < 2 ? 1 : startups - 1))
sed -i "s/^max_sessions=.*/max_sessions=$sessions/" /etc/vexl/session.conf
# Whether the machine's own sshd_config reads the drop-in (Debian's does):
# where it does not, sshd's lines of status are not the package's to judge.
drop_in_read=yes
grep -q '^Include /etc/ssh/sshd_config.d/\*.conf' /etc/ssh/sshd_config || drop_in_read=no
[ "$drop_in_read" = yes ] || echo "install test: /etc/ssh/sshd_config does not include sshd_config.d; sshd's lines left out"
faults() { status_of | { if [ "$drop_in_read" = yes ]; then cat; else grep -v '^FAULT sshd'; fi; } | grep '^FAULT' || true; }
expect_clean() {
  out=$(status_of)
  [ -z "$(faults)" ] || fail "status $1 is not clean: $out"
  if [ "$drop_in_read" = yes ]; then printf '%s\n' "$out" | grep -qx 'exit 0' || fail "status $1 exits with faults: $out"; fi
}
expect_clean "after the install"
printf '%s\n' "$(status_of)" | grep -q '^ok    account apply: runs appgen, .*closed' || fail "status: apply is not closed"

printf '#!/bin/sh\n' >"$tmp/notify" && chmod 700 "$tmp/notify"
# Each case: what is broken, how, the fault lines status must give (every
# FAULT line matches it), and how it is mended.
while IFS='%' read -r name break pattern mend; do
  [ "$name" != sshd ] || [ "$drop_in_read" = yes ] || continue
  sh -c "$break"
  got=$(faults)
  if [ -z "$got" ]; then
    fail "status sees no fault for: $name"
  elif printf '%s\n' "$got" | grep -Evq "$pattern"; then
    fail "status for $name: $got"
  fi
  sh -c "$mend"
  [ -z "$(faults)" ] || fail "status after mending $name: $(faults)"
done <<EOF
a spool open to all%chmod 755 /var/spool/vexl/appgen%^FAULT appgen_spool /var/spool/vexl/appgen: apply:vexl 0755, open to every account%chmod 1770 /var/spool/vexl/appgen
a spool of root's%chown root /var/spool/vexl/reqgen%^FAULT reqgen_spool /var/spool/vexl/reqgen: root:vexl 1770, not request's%chown request /var/spool/vexl/reqgen
a spool missing%rmdir /var/spool/vexl/reqgen%^FAULT reqgen_spool /var/spool/vexl/reqgen: No such file or directory%install -d -o request -g vexl -m 1770 /var/spool/vexl/reqgen
sshd%mv /etc/ssh/sshd_config.d/vexl.conf $tmp/dropin%^FAULT sshd for (apply|request): (forced command none|forwarding not disabled|no terminal)%mv $tmp/dropin /etc/ssh/sshd_config.d/vexl.conf
a shell%usermod --shell /bin/sh request%^FAULT account request: its shell is /bin/sh%usermod --shell /usr/bin/vexl-session request
the group%deluser --quiet apply vexl%^FAULT account apply: not in group vexl%adduser --quiet apply vexl
the run folder%chmod 777 /run/vexl%^FAULT run_dir /run/vexl: root:vexl 0777, open to every account%chmod 1770 /run/vexl
the art%mv /etc/vexl/intro.ans $tmp/intro%^FAULT screen /etc/vexl/intro.ans: No such file%mv $tmp/intro /etc/vexl/intro.ans
notify missing%echo notify=/nonexistent/notify >>/etc/vexl/session.conf%^FAULT notify /nonexistent/notify: No such file%sed -i '/^notify=.nonexistent/d' /etc/vexl/session.conf
notify not runnable%echo notify=$tmp/notify >>/etc/vexl/session.conf%^FAULT notify $tmp/notify: root:root 0700, which apply cannot run%sed -i '\\|^notify=$tmp|d' /etc/vexl/session.conf
too few MaxStartups%sed -i 's/^max_sessions=.*/max_sessions=$((startups + 1))/' /etc/vexl/session.conf%^FAULT sshd: MaxStartups%sed -i 's/^max_sessions=.*/max_sessions=$sessions/' /etc/vexl/session.conf
EOF
expect_clean "after every mend"

# --- open, and real logins ----------------------------------------------------------------
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
out=$(printf '%s\n' "$password" | /usr/bin/vexl-session open appgen --password-stdin 2>&1) || fail "open appgen: $out"
printf '%s\n' "$out" | grep -q "^  appgen over SSH: ssh -t apply@$(hostname) " || fail "open does not say how to reach appgen: $out"
expect_eq "apply's password after open" "$(passwd -S apply | cut -d' ' -f2)" P
expect_eq "request's password after open appgen" "$(passwd -S request | cut -d' ' -f2)" L
ssh-keygen -q -t ed25519 -N '' -f "$tmp/caller_key"
out=$(/usr/bin/vexl-session open reqgen --key "$tmp/caller_key.pub" 2>&1) || fail "open reqgen --key: $out"
printf '%s\n' "$out" | grep -q "^  reqgen over SSH: ssh -t request@.*(1 key)" || fail "open --key: $out"
/usr/bin/vexl-session open reqgen --key "$tmp/caller_key.pub" >/dev/null 2>&1
expect_eq "request's keys, given twice" "$(grep -c ssh-ed25519 /var/lib/vexl/request/.ssh/authorized_keys)" 1
expect_eq "request's keys file" "$(stat -c '%U:%G %a' /var/lib/vexl/request/.ssh/authorized_keys)" "root:root 644"
# The password asked on a terminal, as a sysop types it.
# On a terminal of its own, each answer typed once its prompt is shown.
PASSWORD=$password timeout 30 python3 - >"$tmp/asked" 2>&1 <<'PTY' || fail "open reqgen, the password asked: $(cat "$tmp/asked")"
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv("/usr/bin/vexl-session", ["vexl-session", "open", "reqgen"])
seen = b""
for prompt in (b"New password:", b"Retype new password:", None):
    while prompt is not None and prompt not in seen:
        seen += os.read(fd, 1024)
    if prompt is not None:
        seen = seen[seen.index(prompt) + len(prompt):]
        os.write(fd, os.environ["PASSWORD"].encode() + b"\n")
while True:
    try:
        chunk = os.read(fd, 1024)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
sys.stdout.write(seen.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
PTY
grep -q "reqgen over SSH: ssh -t request@.*(the published password or 1 key)" "$tmp/asked" ||
  fail "open reqgen, the password asked: $(cat "$tmp/asked")"
expect_eq "request's password after it was asked" "$(passwd -S request | cut -d' ' -f2)" P
/usr/bin/vexl-session open appgen --key /etc/vexl/session.conf >/dev/null 2>&1 && fail "open takes a file of no key"
/usr/bin/vexl-session open appgen --key "$tmp/caller_key" >/dev/null 2>&1 && fail "open takes a private key"
[ ! -e /var/lib/vexl/apply/.ssh/authorized_keys ] || fail "a refused key file leaves keys for apply"
/usr/bin/vexl-session open nosuch --web >/dev/null 2>&1 && fail "open takes an unknown program"
setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/vexl-session status >/dev/null 2>&1 && fail "status answers nobody"

[ -d /run/sshd ] || { mkdir -m 755 /run/sshd && made_privsep=yes; }
/usr/sbin/sshd -D -e -f "$tmp/sshd_config" 2>"$tmp/sshd.log" &
sshd_pid=$!
wait_for 10 "grep -q 'Server listening' '$tmp/sshd.log'" || fail "the private sshd does not start: $(cat "$tmp/sshd.log")"
printf '#!/bin/sh\necho "%s"\n' "$password" >"$tmp/askpass" && chmod 700 "$tmp/askpass"
# A caller on a terminal of sshd's making, its keys held back for a while.
login() {  # NAME ACCOUNT SSH-OPTIONS...
  name=$1 account=$2
  shift 2
  (sleep 30 | SSH_ASKPASS="$tmp/askpass" SSH_ASKPASS_REQUIRE=force TERM=xterm setsid timeout 40 \
      ssh -tt -p "$port" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
      -o NumberOfPasswordPrompts=1 "$@" "$account@127.0.0.1" >"$tmp/$name.out" 2>"$tmp/$name.err"; echo $? >"$tmp/$name.rc") 2>/dev/null &
  echo $! >>"$tmp/ssh.pids"
}
login apply apply -o PubkeyAuthentication=no -o PreferredAuthentications=password
wait_for 20 "pgrep -u apply -x appgen && grep -q VExL '$tmp/apply.out'" ||
  fail "the password login does not reach appgen: $(cat "$tmp/apply.err" "$tmp/sshd.log")"
expect_eq "folders in the spool during the login" "$(ls /var/spool/vexl/appgen | wc -l)" 1
login request request -o PasswordAuthentication=no -o IdentitiesOnly=yes -i "$tmp/caller_key"
wait_for 20 "pgrep -u request -x reqgen" || fail "the key login does not reach reqgen: $(cat "$tmp/request.err")"
for p in $(cat "$tmp/ssh.pids"); do pkill -P "$p" 2>/dev/null || true; done
wait_for 20 "! pgrep -u apply -x appgen && ! pgrep -u request -x reqgen" || fail "the programs outlive the logins"
rm -f "$tmp/ssh.pids"
sed -i "s/^echo .*/echo wrong-$password/" "$tmp/askpass"
rc=0
SSH_ASKPASS="$tmp/askpass" SSH_ASKPASS_REQUIRE=force setsid timeout 20 \
  ssh -tt -p "$port" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
  -o NumberOfPasswordPrompts=1 -o PubkeyAuthentication=no -o PreferredAuthentications=password \
  apply@127.0.0.1 </dev/null >"$tmp/wrong.out" 2>&1 || rc=$?
expect_eq "ssh's status with a wrong password" "$rc" 255
kill "$sshd_pid" && wait "$sshd_pid" 2>/dev/null || true
sshd_pid=""
wait_for 10 "[ -z \"\$(ls /var/spool/vexl/appgen)\" ]" || fail "an unanswered login leaves a folder"

# --- Reinstalled and upgraded: the sysop's own kept -------------------------------------
printf '\033[0mThe sysop'"'"'s own art\r\n' >>/etc/vexl/intro.ans
kept() {
  echo "max_sessions=$(/usr/bin/vexl-session setting max_sessions)"
  md5sum /etc/vexl/intro.ans
  getent shadow apply | cut -d: -f2
  cat /var/lib/vexl/request/.ssh/authorized_keys
  stat -c '%n %U:%G %a' /var/spool/vexl/appgen /var/spool/vexl/reqgen /run/vexl
}
kept >"$tmp/kept.before"
apt install --reinstall "$deb"
kept >"$tmp/kept.after"
cmp -s "$tmp/kept.before" "$tmp/kept.after" || { diff "$tmp/kept.before" "$tmp/kept.after" >&2; fail "reinstall"; }
dpkg-deb -R "$deb" "$tmp/next"
sed -i 's/^Version: .*/&+next1/' "$tmp/next/DEBIAN/control"
dpkg-deb -b "$tmp/next" "$tmp/vexl_next.deb" >/dev/null
apt install "$tmp/vexl_next.deb"
expect_eq "the version after the upgrade" "$(dpkg-query -W -f='${Version}' vexl)" "$(dpkg-deb -f "$deb" Version)+next1"
kept >"$tmp/kept.after"
cmp -s "$tmp/kept.before" "$tmp/kept.after" || { diff "$tmp/kept.before" "$tmp/kept.after" >&2; fail "upgrade"; }
expect_clean "after the upgrade"

# --- Removed: the programs go, the sysop's settings, accounts and spools stay ----------
apt remove vexl
expect_eq "the package after remove" "$(dpkg-query -W -f='${Status}' vexl)" "deinstall ok config-files"
[ ! -e /usr/bin/vexl-session ] || fail "remove leaves the launcher"
grep -qx "max_sessions=$sessions" /etc/vexl/session.conf || fail "remove loses the edited setting"
for kept in /etc/ssh/sshd_config.d/vexl.conf /var/spool/vexl/appgen /var/spool/vexl/reqgen \
            /var/lib/vexl/request/.ssh/authorized_keys; do
  [ -e "$kept" ] || fail "remove takes $kept"
done
expect_eq "apply's password after remove" "$(passwd -S apply | cut -d' ' -f2)" P

# --- Purged: the package's own state goes, what came in and the accounts stay --------
folder=/var/spool/vexl/reqgen/reqgen-20270101-000000-kept
install -d -o request -g request -m 700 "$folder"
printf 'a request\r\n' >"$folder/vexLart.req"
apt purge vexl
case $(dpkg-query -W -f='${Status}' vexl 2>/dev/null || echo not-installed) in
  *not-installed) ;;
  *) fail "the package is not purged: $(dpkg-query -W -f='${Status}' vexl)" ;;
esac
for gone in /etc/vexl /etc/ssh/sshd_config.d/vexl.conf /var/lib/vexl /run/vexl /var/spool/vexl/appgen /usr/bin/vexl-session; do
  [ ! -e "$gone" ] || fail "$gone is left by purge"
done
[ -f "$folder/vexLart.req" ] || fail "purge removes a request that came in"
for a in $accounts; do
  expect_eq "$a after purge" "$(passwd -S "$a" 2>&1 | cut -d' ' -f2)" L
done
getent group vexl >/dev/null || fail "purge removes the group vexl"

[ "$failures" -eq 0 ] || exit 1
