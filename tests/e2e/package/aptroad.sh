#!/bin/sh
# A user's road with the system's package tool, on a copy of this machine: an
# overlay over / whose changes go to UPPER, entered with chroot in the mount
# namespace this script runs in (unshare -m). Installs PACKAGE with apt, updates
# it with the signed installer SETUP as its program folder's owner asks, and
# purges it; says what it found at each step.
#   aptroad.sh ROOT UPPER WORK PACKAGE SETUP
set -e
root=$1
mount -t overlay vlte2e -o "lowerdir=/,upperdir=$2,workdir=$3" "$root"
for f in proc dev sys; do mount --rbind "/$f" "$root/$f"; done
# No systemd runs here: the maintainer scripts enable the unit and start nothing.
mount -t tmpfs vlte2e "$root/run"
mount -t tmpfs vlte2e "$root/tmp"
cp "$4" "$root/tmp/veltrane.deb"
cp "$5" "$root/tmp/veltrane-setup.run"
chroot "$root" sh -e -c '
export DEBIAN_FRONTEND=noninteractive
# The copy has a /tmp of its own, and the TMPDIR of the caller is not in it.
export TMPDIR=/tmp
version() { dpkg-query -W -f="\${$1}" veltrane 2>/dev/null || true; }
apt-get install -y -q --no-install-recommends /tmp/veltrane.deb >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
echo "installed $(version Version)"
[ -L /etc/systemd/system/multi-user.target.wants/veltrane-adminsvc.service ] && echo enabled
echo "runs $(/usr/bin/vlt --version)"
/tmp/veltrane-setup.run /DIR=/usr/lib/veltrane /S >/tmp/setup.log 2>&1 || { cat /tmp/setup.log; exit 1; }
echo "updated $(version Version)"
echo "runs $(/usr/bin/vlt --version)"
apt-get purge -y -q veltrane >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
if dpkg-query -W veltrane >/dev/null 2>&1; then echo "still known: $(version db:Status-Status)"; else echo purged; fi
'
