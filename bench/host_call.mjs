// One command to velmo-test's test host at `base`, answered as the page gets
// it: an ArrayBuffer for raw bytes, else the parsed JSON; a refusal throws.
export async function hostCall(base, cmd, args) {
  const res = await fetch(`${base}/ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    body: JSON.stringify(args),
    headers: { 'Content-Type': 'application/json' },
  });
  const type = res.headers.get('Content-Type') ?? '';
  const body = type.startsWith('application/octet-stream') ? await res.arrayBuffer() : JSON.parse(await res.text());
  if (!res.ok) throw new Error(`${cmd}: ${body}`);
  return body;
}
