// The peer measurement: playwright-core driving the same Debian Chromium on
// the same page. Prints one line per run: "<label> launch=<ms> idle=<ms>
// fill=<ms>".
//   node bench.js <pages folder> <runs> <executable> [extra chromium switches...]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const [pagesDir, runsText, executablePath, ...extraArgs] = process.argv.slice(2);
const runs = Number(runsText || 5);
const types = { '.html': 'text/html; charset=utf-8', '.css': 'text/css',
                '.js': 'text/javascript', '.json': 'application/json' };

const fields = [
  ['input[name="username"]', 'quorvik_user'],
  ['input[type="email"]', 'team@quorvik.test'],
  ['input[name="phone"]', '+1 555 0100'],
  ['input[type="password"]', 'S3cret!pass'],
  ['textarea[name="bio"]', 'Line one\nLine two'],
  ['input[name="company"]', 'Quorvik Ltd'],
  ['input[type="url"]', 'https://quorvik.test/'],
  ['input[name="anchor"]', 'Best links'],
];

async function main() {
  const server = http.createServer((req, res) => {
    const file = path.join(pagesDir, path.basename(req.url.split('?')[0]));
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'text/plain',
                           'Cache-Control': 'no-store', 'Connection': 'close' });
      res.end(body);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/form.html`;

  for (let i = 0; i < runs; ++i) {
    let t = performance.now();
    const browser = await chromium.launch({ executablePath, headless: false,
                                            args: ['--start-maximized', ...extraArgs] });
    const page = await browser.newPage({ viewport: null });
    const launch = performance.now() - t;
    t = performance.now();
    await page.goto(url, { waitUntil: 'networkidle' });
    const idle = performance.now() - t;
    t = performance.now();
    for (const [selector, value] of fields) await page.fill(selector, value, { timeout: 2500 });
    const fill = performance.now() - t;
    await browser.close();
    console.log(`playwright-chromium launch=${launch.toFixed(0)} idle=${idle.toFixed(0)} ` +
                `fill=${fill.toFixed(0)}`);
  }
  server.close();
}

main().catch((e) => { console.error(e); process.exit(1); });
