#!/usr/bin/env bash
# Checks the package that scripts/package.sh made, first with the tools Debian
# uses: lintian (no errors, no warnings; an override only with its reason
# beside it, packaging/lintian-overrides), desktop-file-validate on both
# desktop entries, appstreamcli on the metainfo, and man on each manual page
# (every program has one, and each renders without a warning); the bash
# completion must be where bash-completion finds it.
# Then tries it on a fresh Debian 12: makes a minimal root with
# debootstrap in build-package/fresh-root, installs the package there with
# apt-get install ./FILE.deb (apt fetches its dependencies, nothing else is
# installed), then, as a new ordinary user, runs vorpay --version, imports the
# sample month into that user's own folders, backs it up and checks it, and
# starts both window programs for a moment. Removes the root at the end.
# --lint-only stops after Debian's checks.
# Run as root after scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls build-package/vorpayments_*.deb | head -n 1)

missing=()
for p in lintian desktop-file-utils appstream man-db; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

echo "lintian $deb"
lintian --fail-on error,warning --info "$deb"
contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
for entry in "$contents"/usr/share/applications/*.desktop; do
  echo "desktop-file-validate ${entry#"$contents"}"
  desktop-file-validate "$entry"
done
for metainfo in "$contents"/usr/share/metainfo/*.xml; do
  echo "appstreamcli validate --no-net ${metainfo#"$contents"}"
  appstreamcli validate --no-net "$metainfo"
done
for program in "$contents"/usr/bin/*; do
  page="$contents/usr/share/man/man1/$(basename "$program").1.gz"
  echo "man ${page#"$contents"}"
  [ -f "$page" ] || { echo "no manual page for $(basename "$program")"; exit 1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
done
completion=$contents/usr/share/bash-completion/completions/vorpay
echo "bash -n ${completion#"$contents"}"
bash -n "$completion"
echo "Debian's checks pass."
[ "${1:-}" = "--lint-only" ] && exit 0

root=build-package/fresh-root
dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed" || {
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
}
cleanup() {
  umount "$root/dev" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap 'cleanup; rm -rf "$contents"' EXIT
cleanup
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp "$deb" examples/november-2026.pay "$root/tmp/"
chmod 644 "$root/tmp/november-2026.pay"
chroot "$root" bash -euc "
  apt-get update -q >/dev/null
  cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$(basename "$deb") >/dev/null
  echo 'Installed:'; dpkg -L vorpayments | grep -E '^/usr/(bin|share/applications|share/man/man1|share/bash-completion/completions)/|scalable'
  useradd -m clerk
  runuser -u clerk -- bash -euc '
    cd ~
    vorpay --version
    vorpay --help | sed -n 4,6p
    vorpay import /tmp/november-2026.pay
    . /usr/share/bash-completion/completions/vorpay
    COMP_WORDS=(vorpay contractors \"\"); COMP_CWORD=2; _vorpay
    echo \"completion of vorpay contractors: \${COMPREPLY[*]}\"
    COMP_WORDS=(vorpay shifts NOV2026 \"\"); COMP_CWORD=3; _vorpay
    echo \"completion of vorpay shifts NOV2026: \${#COMPREPLY[@]} contractor ids\"
    vorpay summary NOV2026 --pdf ~/summary.pdf && echo \"summary written by vorpay-full\"
    vorpay backup ~/VorPayments-backup.db
    vorpay check
    for program in VorPayments VorControl; do
      QT_QPA_PLATFORM=offscreen timeout 3 \$program 2>/dev/null && status=0 || status=\$?
      [ \$status -eq 124 ] && echo \"\$program started\" || { echo \"\$program ended with \$status\"; exit 1; }
    done
  '
"
echo "The package works on a fresh Debian 12."
