// Children that end with this driver. A suite killed on its time-out (ctest
// ends only the driver) must not leave an instrumented editor drawing with
// software OpenGL, or its display server, beside the next suites. setpriv
// asks the kernel to kill the child when its parent dies and then becomes the
// program itself, so the child keeps the same process id; where setpriv is
// missing the child starts plainly.
import { spawn, spawnSync } from "node:child_process";

let setprivKnown;
function setprivPresent() {
  if (setprivKnown === undefined) {
    const probe = spawnSync("setpriv", ["--pdeathsig", "KILL", "--", "true"], { stdio: "ignore" });
    setprivKnown = probe.status === 0;
  }
  return setprivKnown;
}

export function spawnEndingWithUs(program, args, options) {
  if (!setprivPresent()) return spawn(program, args, options);
  return spawn("setpriv", ["--pdeathsig", "KILL", "--", program, ...args], options);
}
