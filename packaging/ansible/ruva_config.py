#!/usr/bin/python3
# The Ansible module ruva_config: the configuration of a host's RUVA Velmora
# Family boards from one document, applied with ruvaconf.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: ruva_config
short_description: Configure the RUVA Velmora Family boards of a host
description:
  - Applies a ruvaconf document (the boards, bands, port features, getty
    labels and logins; see ruvaconf(8)) with C(ruvaconf apply), which
    checks it first and changes nothing when the host already matches it.
  - Check mode asks C(ruvaconf diff) what would change and changes nothing;
    diff mode shows the changes, one line each.
  - A document that fails the checks fails the task with ruvaconf's
    messages, each naming its place in the document.
options:
  src:
    description: Path on the managed host of the document to apply.
    type: path
  content:
    description: The document itself, as a mapping or as JSON text.
    type: raw
  rebuild:
    description: Rebuild the kernel at once after the driver was registered again.
    type: bool
    default: false
  wait:
    description: Wait while another program (ruvaadm) holds the driver's files.
    type: bool
    default: false
  ruvaconf:
    description: The ruvaconf program.
    type: path
    default: /usr/sbin/ruvaconf
notes:
  - Exactly one of I(src) and I(content).  Applying needs the host's
    super-user (become).
"""

EXAMPLES = r"""
- name: the shop's tills
  ruva_config:
    src: /etc/ruva/tills.json
    rebuild: true
  become: true
"""

RETURN = r"""
changes:
  description: What was (or, in check mode, would be) changed, one line each.
  type: list
  elements: str
  returned: always
rebuilt:
  description: The kernel was rebuilt.
  type: bool
  returned: when applied
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule


def ruvaconf_json(module, args):
    """Runs ruvaconf ARGS --json; its status, its document (or None), its errors."""
    rc, out, err = module.run_command([module.params["ruvaconf"]] + args + ["--json"])
    try:
        document = json.loads(out) if out.strip() else None
    except ValueError:
        document = None
    return rc, document, err


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path"),
            content=dict(type="raw"),
            rebuild=dict(type="bool", default=False),
            wait=dict(type="bool", default=False),
            ruvaconf=dict(type="path", default="/usr/sbin/ruvaconf"),
        ),
        mutually_exclusive=[["src", "content"]],
        required_one_of=[["src", "content"]],
        supports_check_mode=True,
    )
    p = module.params
    path = p["src"]
    made = None
    if p["content"] is not None:
        text = p["content"] if isinstance(p["content"], str) else json.dumps(p["content"])
        fd, made = tempfile.mkstemp(prefix="ruva_config.", suffix=".json")
        with os.fdopen(fd, "w") as f:
            f.write(text)
        path = made
    try:
        if module.check_mode:
            rc, doc, err = ruvaconf_json(module, ["diff", path])
            if rc not in (0, 1) or doc is None:
                faults = (doc or {}).get("faults") or []
                module.fail_json(msg="\n".join(faults) or err.strip() or "ruvaconf diff failed", faults=faults,
                                 rc=rc)
            changes = doc.get("changes", [])
            result = dict(changed=bool(changes), changes=changes)
        else:
            args = ["apply", path]
            if p["rebuild"]:
                args.append("--rebuild")
            if p["wait"]:
                args.append("--wait")
            rc, doc, err = ruvaconf_json(module, args)
            doc = doc or {}
            changes = doc.get("changes", [])
            if rc != 0:
                faults = doc.get("faults") or []
                lines = faults or [line for line in err.strip().splitlines() if line]
                module.fail_json(msg="\n".join(lines) or "ruvaconf apply failed (status %d)" % rc,
                                 changed=bool(doc.get("changed")), changes=changes, faults=faults,
                                 done=doc.get("done", []), not_done=doc.get("not_done", []), rc=rc)
            result = dict(changed=bool(doc.get("changed")), changes=changes, rebuilt=bool(doc.get("rebuilt")))
        if module._diff and changes:
            result["diff"] = dict(prepared="\n".join(changes) + "\n")
        module.exit_json(**result)
    finally:
        if made is not None:
            os.unlink(made)


if __name__ == "__main__":
    main()
