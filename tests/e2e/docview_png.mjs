// Reads the 8-bit, non-interlaced RGB or RGBA PNG files that Chromium's
// screenshots are, so the document view's tests can look at their pixels.
import { inflateSync } from 'node:zlib';

function unfilter(raw, width, height, bpp) {
  const stride = width * bpp;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const type = raw[y * (stride + 1)];
    const src = y * (stride + 1) + 1;
    const row = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? out[row + x - bpp] : 0;
      const b = y > 0 ? out[row - stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[row - stride + x - bpp] : 0;
      let v = raw[src + x];
      if (type === 1) v += a;
      else if (type === 2) v += b;
      else if (type === 3) v += (a + b) >> 1;
      else if (type === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[row + x] = v & 255;
    }
  }
  return out;
}

export const PNG = {
  read(bytes) {
    let at = 8;
    let width = 0;
    let height = 0;
    let bpp = 0;
    const data = [];
    while (at < bytes.length) {
      const len = bytes.readUInt32BE(at);
      const type = bytes.toString('latin1', at + 4, at + 8);
      const body = bytes.subarray(at + 8, at + 8 + len);
      if (type === 'IHDR') {
        width = body.readUInt32BE(0);
        height = body.readUInt32BE(4);
        if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files');
        bpp = { 2: 3, 6: 4 }[body[9]];
        if (!bpp) throw new Error(`PNG colour type ${body[9]} is not read here`);
      } else if (type === 'IDAT') data.push(body);
      at += 12 + len;
    }
    const pixels = unfilter(inflateSync(Buffer.concat(data)), width, height, bpp);
    const gray = (x, y) => {
      const i = (y * width + x) * bpp;
      return (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
    };
    /** The share of pixels darker than mid grey inside a rectangle (CSS pixels, device ratio 1), its edges left out. */
    const darkShare = ([x, y, w, h]) => {
      let dark = 0;
      let all = 0;
      for (let row = Math.ceil(y + 1); row < Math.floor(y + h - 1); row++)
        for (let col = Math.ceil(x + 1); col < Math.floor(x + w - 1); col++) {
          if (col < 0 || row < 0 || col >= width || row >= height) continue;
          all++;
          if (gray(col, row) < 128) dark++;
        }
      return all ? dark / all : 0;
    };
    return { width, height, gray, darkShare };
  },
};
