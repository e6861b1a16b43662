/**
 * A secret on its way to the desktop program, as two halves that each say
 * nothing alone: a one-time pad and the secret's UTF-8 bytes XORed with it.
 * The program joins them in wiped memory of its own, so that no copy of the
 * secret lies in what WebKit keeps of the page's message on the way.
 */
export interface MaskedSecret {
  mask: string;
  masked: string;
}

function base64(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

export function maskSecret(secret: string): MaskedSecret {
  const bytes = new TextEncoder().encode(secret);
  const pad = crypto.getRandomValues(new Uint8Array(bytes.length));
  const masked = bytes.map((byte, index) => byte ^ pad[index]!);
  bytes.fill(0);
  return { mask: base64(pad), masked: base64(masked) };
}

/** The secret again (for tests and fakes that stand in for the program). */
export function unmaskSecret(secret: MaskedSecret): string {
  const pad = Uint8Array.from(atob(secret.mask), (c) => c.charCodeAt(0));
  const masked = Uint8Array.from(atob(secret.masked), (c) => c.charCodeAt(0));
  return new TextDecoder().decode(masked.map((byte, index) => byte ^ pad[index]!));
}
