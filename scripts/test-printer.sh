#!/usr/bin/env bash
# A real print queue for the printing tests, sourced by scripts/test.sh:
#
#   start_test_printer   installs cups, the cups-pdf virtual printer and
#                        cups-bsd when they are missing, starts cupsd unless
#                        one is running, and adds the queue VorTestPDF, which
#                        writes every job as a PDF into a private folder.
#                        Exports VOR_TEST_PRINTER (the queue) and
#                        VOR_TEST_PRINTER_OUT (the folder). Returns non-zero,
#                        having undone what it did, where CUPS cannot run.
#   stop_test_printer    removes the queue, stops the cupsd it started and
#                        deletes the folder. Safe to call more than once.
#
# No service manager runs here: cupsd is started and stopped by hand.

vor_test_queue=VorTestPDF
vor_cupsd_pid=
vor_printer_out=

start_test_printer() {
  local missing=() p
  for p in cups printer-driver-cups-pdf cups-bsd; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing for the printing tests: ${missing[*]}"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } \
      >/dev/null || { echo "Cannot install ${missing[*]}"; return 1; }
  fi
  if ! lpstat -r 2>/dev/null | grep -q "is running"; then
    /usr/sbin/cupsd -f &
    vor_cupsd_pid=$!
    local i
    for i in $(seq 50); do
      lpstat -r 2>/dev/null | grep -q "is running" && break
      kill -0 "$vor_cupsd_pid" 2>/dev/null || break
      sleep 0.2
    done
    if ! lpstat -r 2>/dev/null | grep -q "is running"; then
      echo "cupsd does not start here"
      stop_test_printer
      return 1
    fi
  fi
  vor_printer_out=$(mktemp -d /tmp/vor-test-printer.XXXXXX)
  # cups-pdf reads cups-pdf-<name>.conf for a queue whose device is cups-pdf:/<name>.
  printf 'Out %s\n' "$vor_printer_out" > /etc/cups/cups-pdf-vortest.conf
  # pdftocairo keeps the text of Qt's PDF readable in the PDF cups-pdf writes.
  if ! lpadmin -p "$vor_test_queue" -v cups-pdf:/vortest -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
       -o pdftops-renderer-default=pdftocairo -E; then
    echo "The test queue cannot be added"
    stop_test_printer
    return 1
  fi
  export VOR_TEST_PRINTER=$vor_test_queue VOR_TEST_PRINTER_OUT=$vor_printer_out
  echo "Printing tests print to the CUPS queue $vor_test_queue (PDFs in $vor_printer_out)"
}

stop_test_printer() {
  if lpstat -p "$vor_test_queue" >/dev/null 2>&1; then
    cancel -a "$vor_test_queue" 2>/dev/null || true
    lpadmin -x "$vor_test_queue" || true
  fi
  rm -f /etc/cups/cups-pdf-vortest.conf
  if [ -n "$vor_cupsd_pid" ]; then
    kill "$vor_cupsd_pid" 2>/dev/null || true
    wait "$vor_cupsd_pid" 2>/dev/null || true
    vor_cupsd_pid=
  fi
  if [ -n "$vor_printer_out" ]; then rm -rf "$vor_printer_out"; fi
  vor_printer_out=
  unset VOR_TEST_PRINTER VOR_TEST_PRINTER_OUT
}
