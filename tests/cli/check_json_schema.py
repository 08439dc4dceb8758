"""Checks a JSON document against a JSON Schema (draft 2020-12) with
Debian's python3-jsonschema: prints the first fault and exits 1, or exits 0.

    check_json_schema.py SCHEMA DOCUMENT
"""
import json
import sys

import jsonschema


def main():
    schema_path, document_path = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    with open(document_path, encoding="utf-8") as document_file:
        document = json.load(document_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=str)
    if errors:
        error = errors[0]
        print("at %s: %s" % ("/".join(str(p) for p in error.absolute_path), error.message))
        sys.exit(1)


if __name__ == "__main__":
    main()
