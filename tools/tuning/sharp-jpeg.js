// mozjpeg through npm's sharp: node sharp-jpeg.js IN.ppm OUT.jpg QUALITY [baseline]
// Reads a binary PPM itself (sharp's prebuilt libvips reads no netpbm) and
// writes 4:2:0. "baseline" makes a sequential file, trellis quantisation kept.
const fs = require('fs');
const sharp = require('sharp');
const [input, output, quality, mode] = process.argv.slice(2);
const data = fs.readFileSync(input);
// The header: "P6", width, height, maxval, each after white space (comments allowed).
let at = 0;
const fields = [];
while (fields.length < 4) {
  while (/\s/.test(String.fromCharCode(data[at]))) at++;
  if (data[at] === 0x23) { while (data[at] !== 0x0a) at++; continue; }
  let start = at;
  while (!/\s/.test(String.fromCharCode(data[at]))) at++;
  fields.push(data.toString('latin1', start, at));
}
at++;
if (fields[0] !== 'P6' || fields[3] !== '255') throw new Error(input + ': not an 8-bit binary PPM');
const width = Number(fields[1]), height = Number(fields[2]);
const pixels = data.subarray(at, at + width * height * 3);
// sharp's "mozjpeg" switch also turns on the progressive scans, so a sequential
// file names mozjpeg's other defaults one by one.
const options = mode === 'baseline'
  ? { trellisQuantisation: true, overshootDeringing: true, quantisationTable: 3, progressive: false }
  : { mozjpeg: true };
Object.assign(options, { quality: Number(quality), chromaSubsampling: '4:2:0' });
sharp(pixels, { raw: { width, height, channels: 3 } }).jpeg(options).toFile(output)
  .catch((e) => { console.error(e.message); process.exit(1); });
