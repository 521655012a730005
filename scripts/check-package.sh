#!/usr/bin/env bash
# Tries the package on a fresh Debian 12: makes a minimal root with
# debootstrap in build-package/fresh-root, installs the package there with
# apt-get install ./FILE.deb (apt fetches its dependencies, nothing else is
# installed), then, as a new ordinary user, runs vorpay --version, imports the
# sample month into that user's own folders, backs it up and checks it, and
# starts both window programs for a moment. Removes the root at the end.
# Run as root after scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls build-package/vorpayments_*.deb | head -n 1)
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
trap cleanup EXIT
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
  echo 'Installed:'; dpkg -L vorpayments | grep -E '^/usr/(bin|share/applications)/|scalable'
  useradd -m clerk
  runuser -u clerk -- bash -euc '
    cd ~
    vorpay --version
    vorpay --help | sed -n 4,6p
    vorpay import /tmp/november-2026.pay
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
