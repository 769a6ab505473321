#!/usr/bin/env bash
# Makes the Debian package of a build with CPack and, with --signed, the
# signed self-extracting installer that the update road downloads and runs.
#   scripts/package.sh [--build DIR] [--output DIR] [--version V]
#                      [--signed KEY CERT [--trust PEM]] [--compression TYPE]
# --build    the configured and built tree (build/ by default); nothing is built here
# --output   where the files go (the build's "packages" folder by default)
# --version  four numbers stamped into the copies of the programs (the
#            build's VLT_VERSION by default): version N+1 of a tree is the
#            same build packaged again
# --signed   PEM private key and certificate of the signer: the programs carry
#            the signature that adminsvc checks, the package holds the trust
#            file and adminsvc.ini naming the certificate's common name, and
#            veltrane-V-setup.run is made beside the package
# --trust    the certificates the installation trusts (CERT by default)
# --compression  xz (the default) or gzip (faster, a larger file)
# Prints the paths of what it made, one a line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
output=
version=
key=
cert=
trust=
compression=xz

usage() { sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; }
die() { echo "package.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --output) output=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --signed) [ $# -ge 3 ] || { usage >&2; exit 2; }; key=$(realpath "$2"); cert=$(realpath "$3"); shift 3 ;;
    --trust) trust=$(realpath "$2"); shift 2 ;;
    --compression) compression=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done

[ -f "$build/CMakeCache.txt" ] || die "$build is not a configured build"
[ -f "$build/bin/vlt" ] || die "$build holds no built vlt"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
cmake=$(cache_value CMAKE_COMMAND)
cpack=$(dirname "$cmake")/cpack
[ -x "$cpack" ] || cpack=$(command -v cpack) || die "cpack is missing"
built_version=$(cache_value VLT_VERSION)
version=${version:-$built_version}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version '$version' is not four numbers joined by dots"
# What Debian's archive and lintian take.
[[ $compression == xz || $compression == gzip ]] || die "compression '$compression' is neither xz nor gzip"
command -v dpkg-shlibdeps >/dev/null || die "dpkg-shlibdeps is missing (scripts/setup.sh installs dpkg-dev)"
if [ -n "$key" ]; then
  command -v openssl >/dev/null || die "openssl is missing"
  trust=${trust:-$cert}
fi
output=$(mkdir -p "${output:-$build/packages}" && cd "${output:-$build/packages}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/vlt-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
programs=$stage/usr/lib/veltrane

DESTDIR=$stage "$cmake" --install "$build" --prefix /usr --strip >"$work/install.log" ||
  { cat "$work/install.log" >&2; die "the install into the package's folder failed"; }
[ -x "$programs/vlt" ] || die "the install left no usr/lib/veltrane/vlt"
# Debian 12 keeps the system's units in /lib.
if [ -d "$stage/usr/lib/systemd/system" ]; then
  mkdir -p "$stage/lib/systemd"
  mv "$stage/usr/lib/systemd/system" "$stage/lib/systemd/system"
  rmdir "$stage/usr/lib/systemd"
fi
gzip -9n "$stage/usr/share/man/man1/vlt.1"

# The version's slot of every program that carries one.
stamp="VLT-VERSION-STAMP:"
stamped=0
for file in "$programs"/*; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  offsets=$(grep -obUaF "$stamp" "$file" | cut -d: -f1) || continue
  for offset in $offsets; do
    # The slot is 64 bytes: the marker, the version and zeros.
    { printf '%s%s' "$stamp" "$version"; head -c $((64 - ${#stamp} - ${#version})) /dev/zero; } |
      dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
    stamped=$((stamped + 1))
  done
done
[ "$stamped" -gt 0 ] || die "no program carries the version's slot"

doc=$stage/usr/share/doc/veltrane
mkdir -p "$doc"
{
  echo "veltrane ($version) unstable; urgency=medium"
  echo
  echo "  * Veltrane $version."
  echo
  echo " -- $(cache_value VLT_PACKAGE_MAINTAINER)  $(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"

# The key/value record of a version, as the update checker reads it.
version_record() {
  printf '{"ProductName":"Veltrane","ProductVersion":"%s","ProductVersionDigit":"%s","FileVersion":"%s",' \
    "$version" "$version" "$version"
  printf '"FileVersionDigit":"%s","FileDescription":"%s","InternalName":"%s","LegalCopyright":"",' \
    "$version" "$1" "$2"
  printf '"OriginalFilename":"%s","CompanyName":"Ombrix","SpecialBuild":""}' "$2"
}

be64() {
  local n=$1 i
  for i in 7 6 5 4 3 2 1 0; do
    # shellcheck disable=SC2059
    printf "\\x$(printf %02x $(((n >> (8 * i)) & 255)))"
  done
}

# The signed form: the file's bytes, a version record, a detached CMS
# signature (DER) over both, the record's and the signature's lengths and
# the marker.
sign_file() {
  local file=$1 record=$2 content=$work/content sig=$work/sig.der
  { cat "$file"; printf '%s' "$record"; } >"$content"
  openssl cms -sign -binary -md sha256 -in "$content" -signer "$cert" -inkey "$key" \
    -outform DER -out "$sig" || die "signing $file failed"
  { cat "$content" "$sig"; be64 "$(printf '%s' "$record" | wc -c)"; be64 "$(stat -c %s "$sig")"; printf 'VLTSIGN1'; } >"$file.signed"
  chmod --reference="$file" "$file.signed"
  mv "$file.signed" "$file"
}

if [ -n "$key" ]; then
  signer=$(openssl x509 -in "$cert" -noout -subject -nameopt multiline | sed -n 's/^ *commonName *= //p' | head -n 1)
  [ -n "$signer" ] || die "the certificate $cert names no common name"
  [[ $signer != *'"'* ]] || die "a common name with a double quote cannot be written to adminsvc.ini"
  install -m 0644 "$trust" "$programs/trust.pem"
  printf '[General]\ntrustFile=trust.pem\nexecutableSignerNames="%s"\ninstallerSignerNames="%s"\n' \
    "$signer" "$signer" >"$programs/adminsvc.ini"
  chmod 0644 "$programs/adminsvc.ini"
  for program in vlt browserhost faultsender migrator vlt5bridge adminsvc; do
    sign_file "$programs/$program" "$(version_record "Veltrane" "$program")"
  done
fi

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" \
  -D CPACK_INSTALLED_DIRECTORIES="$stage;/" -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D CPACK_PACKAGE_VERSION="$version" -D CPACK_DEBIAN_COMPRESSION_TYPE="$compression" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; die "cpack failed"; }
deb=$(find "$work/cpack" -maxdepth 1 -name "veltrane_${version}_*.deb" | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log" >&2; die "cpack made no package"; }
mv "$deb" "$output/"
deb=$output/$(basename "$deb")
echo "$deb"

if [ -n "$key" ]; then
  size=$(stat -c %s "$deb")
  header=$work/header
  sed "s/@VERSION@/$version/g" "$root/packaging/linux/installer.sh" >"$header.in"
  # Fixed widths: the offset does not change the header's length.
  offset=$(sed -e "s/@OFFSET@/$(printf '%-20s' 0)/" -e "s/@SIZE@/$(printf '%-20s' 0)/" "$header.in" | wc -c)
  sed -e "s/@OFFSET@/$(printf '%-20s' "$offset")/" -e "s/@SIZE@/$(printf '%-20s' "$size")/" "$header.in" >"$header"
  [ "$(stat -c %s "$header")" -eq "$offset" ] || die "the installer's header changed its length"
  setup=$output/veltrane-$version-setup.run
  cat "$header" "$deb" >"$setup.part"
  chmod 0755 "$setup.part"
  sign_file "$setup.part" "$(version_record "Veltrane installer" "veltrane-$version-setup.run")"
  mv "$setup.part" "$setup"
  echo "$setup"
fi
