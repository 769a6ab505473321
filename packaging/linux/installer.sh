#!/bin/sh
# Veltrane @VERSION@ installer. The Debian package of this version follows this
# script in the same file (scripts/package.sh puts it there and signs the whole).
#
#   veltrane-@VERSION@-setup.run [/DIR=FOLDER] [/S] [--extract FILE] [--help]
#
# --extract FILE  writes the package out and installs nothing.
# /DIR=FOLDER  the program folder of an installation (the folder of its vlt),
#              or a new or empty folder: the package's program folder is
#              unpacked over it.
# Without /DIR the installation is the one whose vlt or adminsvc started the
# installer, else the system's package. A program folder that belongs to the
# installed Debian package is updated with the system's package tool, as root;
# any other is unpacked over. Other options of the form /NAME are accepted and
# do nothing. The programs are not started: whoever ran the installer does that.
#
# Exit codes: 0 installed; 2 usage; 3 the package in this file is damaged;
# 4 the package tool needs root; 5 the folder is not an installation or cannot
# be written; any other, the package tool's.
set -eu
umask 022

VERSION='@VERSION@'
PAYLOAD_OFFSET=@OFFSET@
PAYLOAD_SIZE=@SIZE@
PACKAGE=veltrane
PROGRAM_FOLDER=usr/lib/veltrane

say() { printf 'veltrane-setup: %s\n' "$*" >&2; }

usage() {
	head -n 19 "$0" | sed -n '5,19s/^# \{0,1\}//p'
}

folder=
extract=
while [ $# -gt 0 ]; do
	case $1 in
	/DIR=/*) folder=${1#/DIR=} ;;
	/DIR=*) say "the folder of /DIR= must be an absolute path: $1"; exit 2 ;;
	--extract) [ $# -ge 2 ] || { usage >&2; exit 2; }; extract=$2; shift ;;
	-h | --help) usage; exit 0 ;;
	/*) ;;
	*) say "unknown argument: $1"; usage >&2; exit 2 ;;
	esac
	shift
done

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-setup.XXXXXX")
stage=
cleanup() {
	rm -rf "$work"
	[ -z "$stage" ] || rm -rf "$stage"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

deb=$work/${PACKAGE}_${VERSION}.deb
tail -c +$((PAYLOAD_OFFSET + 1)) "$0" | head -c "$PAYLOAD_SIZE" >"$deb"
if [ "$(wc -c <"$deb")" -ne "$PAYLOAD_SIZE" ] || ! dpkg-deb --info "$deb" >/dev/null 2>&1; then
	say "the package in $0 is damaged"
	exit 3
fi

if [ -n "$extract" ]; then
	cp "$deb" "$extract"
	exit 0
fi

# The program folder of the vlt or adminsvc that started this installer.
caller_folder() {
	parent=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$$/status")
	exe=$(readlink "/proc/$parent/exe" 2>/dev/null) || return 1
	case ${exe##*/} in
	vlt | adminsvc) ;;
	*) return 1 ;;
	esac
	dir=${exe%/*}
	[ -f "$dir/vlt" ] || return 1
	printf '%s\n' "$dir"
}

packaged() {
	command -v dpkg-query >/dev/null 2>&1 &&
		[ "$(dpkg-query -S "$1/vlt" 2>/dev/null | sed -n "s/^\($PACKAGE\): .*/\1/p")" = "$PACKAGE" ]
}

install_package() {
	if [ "$(id -u)" -ne 0 ]; then
		say "the package $PACKAGE is installed by root only"
		exit 4
	fi
	if command -v apt-get >/dev/null 2>&1; then
		DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
			-o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "$deb"
	else
		dpkg -i "$deb"
	fi
}

# Each file goes to its place by a rename within the folder's own file system:
# a program or library in use keeps running from its old file.
unpack_over() {
	target=$1
	# A new folder or an empty one takes a new installation; any other
	# folder must be one already, never a folder of other files.
	if [ ! -e "$target" ]; then
		mkdir -p "$target" || { say "cannot make $target"; exit 5; }
	fi
	if [ ! -f "$target/vlt" ] && [ -n "$(ls -A "$target" 2>/dev/null)" ]; then
		say "$target holds no vlt: not an installation"
		exit 5
	fi
	if ! stage=$(mktemp -d "$target/.veltrane-setup.XXXXXX" 2>/dev/null); then
		say "cannot write $target"
		exit 5
	fi
	dpkg-deb --fsys-tarfile "$deb" | tar -x -p --no-same-owner -C "$stage" "./$PROGRAM_FOLDER"
	new=$stage/$PROGRAM_FOLDER
	if [ ! -f "$new/vlt" ]; then
		say "the package in $0 holds no $PROGRAM_FOLDER/vlt"
		exit 3
	fi
	if [ "$(id -u)" -eq 0 ]; then
		chown -R --reference="$target" "$new"
	fi
	(cd "$new" && find . -mindepth 1 -type d) | while IFS= read -r d; do
		mkdir -p "$target/$d"
	done
	(cd "$new" && find . ! -type d) | while IFS= read -r f; do
		mv -f "$new/$f" "$target/$f"
	done
}

if [ -z "$folder" ]; then
	folder=$(caller_folder) || folder=
fi
if [ -z "$folder" ]; then
	install_package
elif packaged "$folder"; then
	install_package
else
	unpack_over "$folder"
fi
say "installed $PACKAGE $VERSION"
exit 0
