#!/usr/bin/env bash
# Writes the real-workbook fixtures of the import tests. Run once by hand; the files are committed and the tests
# never run this. Needs Debian's python3-openpyxl and libreoffice-calc (headless).
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/python3 - <<'PY'
import datetime
import openpyxl

# A hidden first sheet (the one an import reads), built-in and custom date formats, a boolean, inline strings
# (openpyxl writes every text as an inline string) and sparse cells.
wb = openpyxl.Workbook()
clients = wb.active
clients.title = "Clients"
notes = wb.create_sheet("Notes")
notes["A1"] = "not read"
clients.sheet_state = "hidden"
wb.active = 1
clients.append(["Name", "Phone", "Joined", "Due", "Amount", "Paid"])
clients.append(["Ann Lee", "+92 300 1234567", datetime.date(2024, 3, 5), datetime.date(2024, 12, 31), 1250.5, True])
clients.append(["Bob", None, datetime.datetime(2023, 1, 2, 10, 30), None, 300, False])
clients["K3"] = "far right"
clients.append([])
clients.append(["   ", None, None])
clients.append(["Cem", "0300", 45356, "5th March, 2024", -12, None])
for row in range(2, 7):
    clients.cell(row, 3).number_format = "mm-dd-yy"      # built-in format 14
    clients.cell(row, 4).number_format = "dd/mm/yyyy"    # a custom format
    clients.cell(row, 5).number_format = "#,##0.00"
wb.save("openpyxl-clients.xlsx")

# The 1904 date system.
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
ws = wb.active
ws.append(["Date", "Serial"])
ws.append([datetime.date(2024, 3, 5), 43894])
ws.cell(2, 1).number_format = "yyyy-mm-dd"
wb.save("openpyxl-1904.xlsx")
PY

# LibreOffice Calc from a CSV: shared strings, dates it recognises, numbers.
soffice --headless --infilter="CSV:44,34,76,1" --convert-to xlsx --outdir . calc-units.csv >/dev/null
# Rich text runs in shared strings need formatting, which a CSV cannot carry: a flat OpenDocument sheet.
soffice --headless --convert-to xlsx --outdir . calc-rich.fods >/dev/null
