// A stand-in xdg-email that stays alive the way the real one does when it has
// to start the mail program itself, and what the tests check of it: that the
// command answered while it still ran, and that it was reaped once it ended.
import { existsSync, readFileSync } from 'node:fs';

/** How long the back end gives xdg-email to end: kMailHandOffWait in velmo/files/mail_handoff.h. */
export const mailHandOffWaitMs = 5_000;

/**
 * The script: its arguments one per line to `argsFile`, its process id to
 * `pidFile`, then ten minutes of sleep. Only absolute paths, so that it runs
 * with any PATH.
 */
export function stayingMailScript(argsFile, pidFile) {
  return `#!/bin/sh\nprintf '%s\\n' "$@" > '${argsFile}'\n` +
    `echo $$ > '${pidFile}.part' && /bin/mv '${pidFile}.part' '${pidFile}'\nexec /bin/sleep 600\n`;
}

/** `promise`, or a failure naming `what` when it has not settled within `ms`. */
export function settlesWithin(promise, ms, what) {
  let timer;
  const guard = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, guard]).finally(() => clearTimeout(timer));
}

/** A generous guard for a command that has to answer after the hand-off's wait. */
export const afterHandOffWaitMs = mailHandOffWaitMs + 60_000;

/** Whether the process is still there (a zombie counts as there). */
export function processThere(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** The stand-in's process id once it has written it, else null. */
export function stayingMailPid(pidFile) {
  return existsSync(pidFile) ? Number(readFileSync(pidFile, 'utf8')) : null;
}

/** Ends the stand-in and answers whether its process went altogether (reaped, not left a zombie) within 10 s. */
export async function endedAndReaped(pid) {
  process.kill(pid, 'SIGTERM');
  for (let i = 0; i < 200 && processThere(pid); i += 1) await new Promise((r) => setTimeout(r, 50));
  return !processThere(pid);
}

/** Kills the stand-in when a test ends early, so that no ten-minute sleep is left behind. */
export function killStayingMail(pidFile) {
  const pid = stayingMailPid(pidFile);
  if (pid && processThere(pid)) process.kill(pid, 'SIGKILL');
}
