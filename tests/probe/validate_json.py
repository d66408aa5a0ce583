#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that FILE holds one JSON object, as well-formed UTF-8, that the
probe's schema (SCHEMA) admits:
    validate_json.py SCHEMA FILE
Prints why not and exits 1 when it does not; exits 2 when this interpreter
lacks jsonschema."""
import json
import sys

try:
    import jsonschema
except ImportError:
    print(f"{sys.executable} lacks Python's jsonschema module (Debian: python3-jsonschema)", file=sys.stderr)
    sys.exit(2)


def main() -> int:
    schema_path, path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(path, "rb") as output:
        raw = output.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"the output is not well-formed UTF-8: {error}")
        return 1
    try:
        document = json.loads(text)
    except json.JSONDecodeError as error:
        print(f"the output is not one JSON value: {error}")
        return 1
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=lambda e: list(e.path))
    for error in errors:
        print(f"{'/'.join(str(part) for part in error.absolute_path) or '(the object)'}: {error.message}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
