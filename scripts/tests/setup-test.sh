#!/usr/bin/env bash
# scripts/setup.sh against stand-ins of dpkg-query, apt-get and
# deb-systemd-helper, in a mount namespace whose /usr/sbin is empty: what it
# installs, in which calls, and the service policy it leaves behind.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "${1:-}" != --inside ]; then
  # Root makes the namespace itself; anyone else in a user namespace of their own.
  flags=(--mount)
  [ "$(id -u)" -ne 0 ] && flags=(--user --map-root-user --mount)
  if ! unshare "${flags[@]}" true 2>/dev/null; then
    echo "SKIP: no mount namespace can be made here (unshare ${flags[*]})"
    exit 77
  fi
  exec unshare "${flags[@]}" bash "$0" --inside
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mount -t tmpfs setup-test /usr/sbin || { echo "FAIL: no tmpfs over /usr/sbin"; exit 1; }
policy=/usr/sbin/policy-rc.d
passed=0
failed=0

mkdir -p "$scratch/bin"
cat > "$scratch/bin/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for last; do :; done
grep -qx "$last" "$FAKE_STATE/installed" && { printf 'install ok installed'; exit 0; }
exit 1
EOF
cat > "$scratch/bin/apt-get" <<'EOF'
#!/bin/sh
# Each call on a line; an install says what the service policy answers during it.
if [ "$1" = update ]; then echo update >> "$FAKE_STATE/calls"; exit 0; fi
shift
pkgs=""
for a; do case "$a" in -*) ;; *) pkgs="$pkgs $a" ;; esac; done
answer=none
[ -x /usr/sbin/policy-rc.d ] && { /usr/sbin/policy-rc.d nginx start; answer=$?; }
echo "install$pkgs policy=$answer" >> "$FAKE_STATE/calls"
for p in $pkgs; do
  [ "$p" = "${FAKE_APT_FAILS:-}" ] && exit 100
  echo "$p" >> "$FAKE_STATE/installed"
done
exit 0
EOF
cat > "$scratch/bin/deb-systemd-helper" <<'EOF'
#!/bin/sh
echo "deb-systemd-helper $*" >> "$FAKE_STATE/calls"
EOF
chmod +x "$scratch/bin/"*

# Every package the script names, read from it, so that the cases follow its lists.
mapfile -t all_packages < <(sed -n '/^packages=(/,/^)/p; /^service_packages=(/p' "$root/scripts/setup.sh" |
  sed 's/#.*//; s/^[a-z_]*=(//; s/)//' | tr ' ' '\n' | sed '/^$/d')

# run NAME INSTALLED... : the script over a machine that holds INSTALLED.
run() {
  local name="$1"
  shift
  export FAKE_STATE="$scratch/$name"
  mkdir -p "$FAKE_STATE"
  printf '%s\n' "$@" > "$FAKE_STATE/installed"
  : > "$FAKE_STATE/calls"
  PATH="$scratch/bin:$PATH" bash "$root/scripts/setup.sh" > "$FAKE_STATE/out" 2>&1
  status=$?
  calls="$(cat "$FAKE_STATE/calls")"
}

check() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
    echo "PASS: $1"
  else
    failed=$((failed + 1))
    printf 'FAIL: %s\n    expected: %s\n    got:      %s\n    output: %s\n' "$1" "$3" "$2" "$(cat "$FAKE_STATE/out")"
  fi
}

all_but() {
  local p
  for p in "${all_packages[@]}"; do
    case " $* " in *" $p "*) ;; *) echo "$p" ;; esac
  done
}

run complete "${all_packages[@]}" nginx
check "a complete machine: no apt call, nothing said" "$status:$calls:$(cat "$FAKE_STATE/out")" "0::"

mapfile -t some < <(all_but mktorrent aria2)
run peers "${some[@]}" nginx
check "missing peers: one install, service starts left as they are" "$status|$calls" \
  "0|update
install mktorrent aria2 policy=none"

mapfile -t some < <(all_but nginx-light mktorrent)
run nginx "${some[@]}"
check "nginx apart: its install with every service start refused, no boot start after" "$status|$calls" \
  "0|update
install mktorrent policy=none
install nginx-light policy=101
deb-systemd-helper disable nginx.service"
check "nginx apart: no policy left" "$(ls -A /usr/sbin)" ""

mapfile -t some < <(all_but nginx-light)
run ownnginx "${some[@]}" nginx
check "an nginx the machine had: still starts at boot" "$status|$calls" "0|update
install nginx-light policy=101"

printf '#!/bin/sh\nexit 0\n' > "$policy"
chmod 0700 "$policy"
before="$(stat -c '%a %s' "$policy"):$(cat "$policy")"
run kept "${some[@]}" nginx
check "a policy already there: refused during the install, put back whole after" \
  "$status|$calls|$(stat -c '%a %s' "$policy"):$(cat "$policy")|$(ls -A /usr/sbin | tr '\n' ' ')" \
  "0|update
install nginx-light policy=101|$before|policy-rc.d "
rm -f "$policy"

FAKE_APT_FAILS=nginx-light run failing "${some[@]}" nginx
check "a failed install: the script fails and leaves no policy" "$status|$(ls -A /usr/sbin)" "100|"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
