#!/usr/bin/env python3
"""kelvo.h and docs/api.md say the same of every exported function: its Statuses, Writes and
Blocks lines agree, name only statuses the header defines, and Writes names every out-parameter
of the declaration and nothing else.

Usage: check_api_reference.py <header> <api.md> <export list> [--self-test]
"""
import re
import sys
import tempfile
from pathlib import Path

ASPECTS = ("Statuses", "Writes", "Blocks")
DEPLOYMENT_CODES = "the deployment codes"
OTHER_STATUSES = "any other"
# What a Blocks line may say: a bound, or no waiting at all.
BLOCKS_FORM = re.compile(r"^(no|up to \d+ ms|no waiting of its own)( \(.*\))?$")


class Disagreement(Exception):
    pass


def export_names(path):
    lines = Path(path).read_text().splitlines()
    return [line.strip() for line in lines if line.strip() and not line.lstrip().startswith("#")]


def normalise(text):
    # Markdown emphasis and code marks, comment stars and line breaks carry no meaning here.
    text = text.replace("**", "").replace("`", "")
    text = re.sub(r"\s+", " ", text).strip()
    return text[:-1] if text.endswith(".") else text


def split_outside_parentheses(text, separator):
    parts, depth, current = [], 0, ""
    for char in text:
        depth += char == "("
        depth -= char == ")"
        if char == separator and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    parts.append(current.strip())
    return [part for part in parts if part]


def labelled_entries(lines, label_pattern, continuation_pattern):
    """The Statuses, Writes and Blocks entries of one function's text: a labelled line and the
    indented lines after it, up to the next label or the end of the indented block. A label
    given twice is kept as a problem for the check to report."""
    entries, current = {}, None
    for line in lines:
        label = label_pattern.match(line)
        if label:
            current = label.group(1)
            entries[current] = Disagreement(f"two {current} lines") if current in entries \
                else label.group(2)
            continue
        any_label = re.match(r"^\s*(?:\*\s+|- )\**[A-Z][a-z]+:", line)
        more = continuation_pattern.match(line)
        if isinstance(entries.get(current), str) and more and not any_label:
            entries[current] += " " + more.group(1)
        else:
            current = None
    return {aspect: text if isinstance(text, Disagreement) else normalise(text)
            for aspect, text in entries.items()}


def header_functions(header_text):
    """name -> (entries, out-parameters), from each declaration and the comment right above it."""
    functions = {}
    pattern = re.compile(
        r"/\*((?:(?!\*/).)*)\*/\s*KELVO_API\s+kelvoResult\s+KELVO_CALL\s+(kelvo\w+)\s*\(([^)]*)\)",
        re.S)
    for comment, name, parameters in pattern.findall(header_text):
        entries = labelled_entries(
            comment.splitlines(),
            re.compile(r"^\s*\*\s+(Statuses|Writes|Blocks):\s*(.*)$"),
            re.compile(r"^\s*\*\s{4,}(\S.*)$"))
        functions[name] = (entries, out_parameters(parameters))
    return functions


def out_parameters(parameters):
    """The pointers the call may write through: not to const, and typed (void* is never read)."""
    names = set()
    for parameter in parameters.split(","):
        match = re.match(r"^\s*(.*?)\s*(\w+)\s*$", parameter.replace("\n", " "))
        declared_type, name = match.groups()
        if "*" not in declared_type or declared_type.startswith("void"):
            continue
        pointee = declared_type.rsplit("*", 1)[0].strip()
        if pointee.endswith("const") or ("*" not in pointee and pointee.startswith("const ")):
            continue
        names.add(name)
    return names


def document_functions(document_text):
    """name -> entries, from each "### kelvoX" section's "- **Statuses:**"... list items."""
    functions = {}
    sections = re.split(r"^### ", document_text, flags=re.M)[1:]
    for section in sections:
        title, _, body = section.partition("\n")
        name = title.strip()
        if not re.fullmatch(r"kelvo\w+", name):
            continue
        if name in functions:
            functions[name] = {"Statuses": Disagreement(f"two sections '### {name}'")}
            continue
        functions[name] = labelled_entries(
            body.splitlines(),
            re.compile(r"^- \*\*(Statuses|Writes|Blocks):\*\*\s*(.*)$"),
            re.compile(r"^ {2,}(\S.*)$"))
    return functions


def statuses_of(entry, defined, deployment):
    """The set of status names a Statuses line gives, each with its parenthesised condition."""
    statuses = {}
    for item in split_outside_parentheses(entry, ","):
        if item == DEPLOYMENT_CODES:
            statuses.update({code: "" for code in sorted(deployment)})
            continue
        match = re.fullmatch(r"(KELVO_[A-Z_]+)(?: \((.*)\))?", item)
        if not match or match.group(1) not in defined:
            raise Disagreement(f"Statuses: '{item}' is not a status of the header")
        statuses[match.group(1)] = match.group(2) or ""
    return statuses


def writes_of(entry, statuses, out_params):
    """status -> {out-parameter: what it receives}, every status of the Statuses line covered."""
    groups, other = {}, None
    for group in split_outside_parentheses(entry, ";"):
        keys, colon, items = group.partition(": ")
        if not colon:
            raise Disagreement(f"Writes: '{group}' is not 'statuses: out-parameters'")
        written = {}
        if items != "nothing":
            for item in split_outside_parentheses(items, ","):
                match = re.fullmatch(r"\*?(\w+)(?: \((.*)\))?", item)
                if not match or match.group(1) not in out_params:
                    raise Disagreement(f"Writes: '{item}' is not an out-parameter of the function")
                written[match.group(1)] = match.group(2) or ""
        if keys == OTHER_STATUSES:
            other = written
            continue
        for key in re.split(r", | or ", keys):
            if key not in statuses:
                raise Disagreement(f"Writes: '{key}' is not one of its Statuses")
            groups[key] = written
    missing = [status for status in statuses if status not in groups]
    if missing and other is None:
        raise Disagreement(f"Writes: says nothing of {', '.join(missing)}")
    for status in missing:
        groups[status] = other
    unwritten = out_params - {param for written in groups.values() for param in written}
    if unwritten:
        raise Disagreement(f"Writes: never names {', '.join(sorted(unwritten))}")
    return groups


def defined_statuses(header_text):
    """All status names, and the deployment codes: those documented by their HRESULT."""
    defines = re.findall(r"^#define (KELVO_[A-Z_]+) \d+u\s*/\*\s*(.*?)\s*\*/", header_text, re.M)
    return {name for name, _ in defines}, {name for name, note in defines
                                           if re.fullmatch(r"0x[0-9A-F]{8}", note)}


def check(header_path, document_path, list_path):
    header_text = Path(header_path).read_text()
    defined, deployment = defined_statuses(header_text)
    if not deployment:
        return [f"{header_path}: no deployment codes found: the status table is not read"]
    in_header = header_functions(header_text)
    in_document = document_functions(Path(document_path).read_text())
    exported = export_names(list_path)
    problems = []
    for name in sorted((set(in_header) | set(in_document)) - set(exported)):
        where = header_path if name in in_header else document_path
        problems.append(f"{where}: {name} is not in the export list")
    for name in exported:
        if name not in in_header:
            problems.append(f"{header_path}: no declaration of {name} with its comment")
            continue
        if name not in in_document:
            problems.append(f"{document_path}: no section '### {name}'")
            continue
        header_entries, out_params = in_header[name]
        document_entries = in_document[name]
        read = {}
        for source, entries in ((header_path, header_entries), (document_path, document_entries)):
            try:
                for aspect in ASPECTS:
                    if isinstance(entries.get(aspect), Disagreement):
                        raise entries[aspect]
                    if aspect not in entries:
                        raise Disagreement(f"no {aspect} line")
                statuses = statuses_of(entries["Statuses"], defined, deployment)
                writes = writes_of(entries["Writes"], statuses, out_params)
                if not BLOCKS_FORM.match(entries["Blocks"]):
                    raise Disagreement(f"Blocks: '{entries['Blocks']}' gives no bound")
                read[source] = {"Statuses": statuses, "Writes": writes,
                                "Blocks": entries["Blocks"]}
            except Disagreement as problem:
                problems.append(f"{source}: {name}: {problem}")
        if len(read) < 2:
            continue
        for aspect in ASPECTS:
            if read[header_path][aspect] != read[document_path][aspect]:
                problems.append(f"{name}: the {aspect} lines differ:\n"
                                f"  {header_path}: {header_entries[aspect]}\n"
                                f"  {document_path}: {document_entries[aspect]}")
    return problems


def report(problems, count):
    for problem in problems:
        print(problem)
    if not problems:
        print(f"api reference: kelvo.h and docs/api.md agree on the statuses, writes and "
              f"blocking of the {count} exported functions")
    return not problems


def self_test(header_path, document_path, list_path):
    """Each planted disagreement must be caught for what it is; the copies are planted one at a
    time, in a scratch folder."""
    header_text = Path(header_path).read_text()
    document_text = Path(document_path).read_text()
    all_users_invalid = "KELVO_INVALID_ARGUMENT (packageUri, errorCode, errorText or"
    plants = [
        ("a status more in the header",
         "kelvoInstallPackageForAllUsers: the Statuses lines differ",
         header_text.replace(all_users_invalid, "KELVO_BUFFER_TOO_SMALL, " + all_users_invalid, 1),
         document_text),
        ("a status less in the document", "kelvoInstallPackage: the Statuses lines differ",
         header_text, document_text.replace("`KELVO_CANCELED`, the deployment codes,",
                                            "`KELVO_CANCELED`,", 1)),
        ("a misspelt status", "'KELVO_CANCELLED' is not a status of the header",
         header_text, document_text.replace("`KELVO_FAILURE`, `KELVO_CANCELED`, the",
                                            "`KELVO_FAILURE`, `KELVO_CANCELLED`, the", 1)),
        ("an out-parameter left unwritten on a status", "the Writes lines differ",
         header_text.replace("KELVO_FAILURE: *installed (0),", "KELVO_FAILURE:", 1),
         document_text),
        ("an out-parameter the function lacks", "'*errorCode' is not an out-parameter",
         header_text, document_text.replace("`KELVO_SUCCESS`: `fullName`",
                                            "`KELVO_SUCCESS`: `*errorCode`, `fullName`", 1)),
        ("another bound on blocking", "kelvoUninstallPackageForAllUsers: the Blocks lines differ",
         header_text.replace("*   Blocks:   up to 1200000 ms (600000 ms per step).",
                             "*   Blocks:   up to 600000 ms (600000 ms per step).", 1),
         document_text),
        ("a function's section gone from the document", "no section '### kelvoLaunchPackage'",
         header_text, document_text.replace("### kelvoLaunchPackage\n", "### Launching\n", 1)),
        ("a function gone from the header", "no declaration of kelvoRegisterPackage",
         header_text.replace("kelvoRegisterPackage(", "kelvoRegister(", 1), document_text),
        ("a function's Writes line gone from the header", "kelvoLaunchPackage: no Writes line",
         header_text.replace("*   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: "
                             "*errorCode (0), *errorText (null);\n *             KELVO_CANCELED: "
                             "*errorCode (0), *errorText (the empty text); KELVO_FAILURE:",
                             "*   Launch:   KELVO_FAILURE:", 1), document_text),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        header_copy, document_copy = Path(scratch, "kelvo.h"), Path(scratch, "api.md")
        for what, expected, planted_header, planted_document in plants:
            if (planted_header, planted_document) == (header_text, document_text):
                print(f"self-test: could not plant {what}: the texts changed shape")
                return False
            header_copy.write_text(planted_header)
            document_copy.write_text(planted_document)
            problems = check(header_copy, document_copy, list_path)
            if not any(expected in problem for problem in problems):
                print(f"self-test: {what} went unnoticed (expected '{expected}', got "
                      f"{problems or 'no problem'})")
                return False
            print(f"self-test: {what} is caught")
    return True


def main(arguments):
    if len(arguments) not in (3, 4) or arguments[3:] not in ([], ["--self-test"]):
        print(__doc__.strip().splitlines()[-1])
        return 64
    header_path, document_path, list_path = arguments[:3]
    if not report(check(header_path, document_path, list_path), len(export_names(list_path))):
        return 1
    if arguments[3:] and not self_test(header_path, document_path, list_path):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
