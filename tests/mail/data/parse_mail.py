"""Reads a mail message as a strict receiver would and prints what it found.

Usage: parse_mail.py FILE. Prints one JSON object: the headers, every defect
the parser noted, and each part's type, file name and SHA-256 of its decoded
content.
"""
import email
import email.policy
import email.utils
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    raw = f.read()
message = email.message_from_bytes(raw, policy=email.policy.default)

defects = [type(d).__name__ for d in message.defects]
headers = {}
for name in ("From", "To", "Subject", "Date", "Message-ID", "MIME-Version"):
    value = message[name]
    headers[name] = None if value is None else str(value)
    if value is not None:
        defects += ["%s: %s" % (name, type(d).__name__) for d in getattr(value, "defects", ())]

date = message["Date"]
parts = []
for part in message.walk():
    defects += ["part: " + type(d).__name__ for d in part.defects]
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True)
    parts.append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "filename": part.get_filename(),
        "disposition": part.get_content_disposition(),
        "sha256": hashlib.sha256(payload).hexdigest(),
        "text": payload.decode("ascii") if part.get_content_maintype() == "text" else None,
    })

print(json.dumps({
    "headers": headers,
    "multipart": message.is_multipart(),
    "type": message.get_content_type(),
    "date": date.datetime.isoformat() if date is not None and date.datetime else None,
    "from_address": message["From"].addresses[0].addr_spec if message["From"] else None,
    "from_name": message["From"].addresses[0].display_name if message["From"] else None,
    "message_id_domain": str(message["Message-ID"]).strip("<>").rpartition("@")[2] if message["Message-ID"] else None,
    "defects": defects,
    "parts": parts,
}))
