// The browser build under headless Chromium, for the page test and the benchmark:
// a static server of build/web, the browser, the page's canvas and its sound.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { chromium } = require("playwright-core");

const kContentTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

// Any static server will do: plain files, no special headers.
function serve(directory) {
  const root = path.resolve(directory);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(root, name === "/" ? "index.html" : path.normalize(name));
    if (!file.startsWith(root + path.sep)) return response.writeHead(404).end();
    fs.readFile(file, (error, bytes) => {
      if (error) return response.writeHead(404).end();
      const type = kContentTypes[path.extname(file)] || "application/octet-stream";
      response.writeHead(200, { "Content-Type": type }).end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

// AIRBRAWL_CHROMIUM, else Debian's browser itself (not its wrapper script), else chromium on PATH.
function chromiumPath() {
  if (process.env.AIRBRAWL_CHROMIUM) return process.env.AIRBRAWL_CHROMIUM;
  const candidates = ["/usr/lib/chromium/chromium"];
  for (const directory of (process.env.PATH || "").split(path.delimiter)) candidates.push(path.join(directory, "chromium"));
  const found = candidates.find((candidate) => fs.existsSync(candidate));
  if (!found) throw new Error("no Chromium found: install Debian's chromium or set AIRBRAWL_CHROMIUM");
  return found;
}

// Headless; sound may start without a gesture, and nothing reaches out to the network.
function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--autoplay-policy=no-user-gesture-required",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--no-first-run",
    ],
  });
}

// How the page's canvas differs from headless screenshots (PNGs) of the same moments:
// a dot is compared only where all the screenshots agree, so that what moves between them
// (a falling chopper, a blinking light) is left out. The screenshot is the canvas stretched
// to 4:3 by nearest neighbour, source line y * height / outHeight: every canvas line counts.
// `footLines` of the machine's 200 at the picture's foot are left out (a watched duel's clock).
function canvasDifferences(page, screenshots, footLines = 0) {
  const pngs = screenshots.map((file) => fs.readFileSync(file).toString("base64"));
  return page.evaluate(async ([pngs, footLines]) => {
    const pixels = [];
    for (const base64 of pngs) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const options = { colorSpaceConversion: "none", premultiplyAlpha: "none" };
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), options);
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      pixels.push(context.getImageData(0, 0, bitmap.width, bitmap.height));
    }
    const { width, height } = pixels[0];
    const screen = document.getElementById("screen");
    const got = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
    const same = (a, i, b, j) => a[i] === b[j] && a[i + 1] === b[j + 1] && a[i + 2] === b[j + 2];
    let compared = 0, differences = 0;
    for (let y = 0; y < Math.ceil((height * (200 - footLines)) / 200); y++) {
      const line = Math.floor((y * screen.height) / height);
      for (let x = 0; x < width; x++) {
        const w = (y * width + x) * 4, g = (line * screen.width + Math.floor((x * screen.width) / width)) * 4;
        if (!pixels.every((other) => same(other.data, w, pixels[0].data, w))) continue;
        compared++;
        if (!same(pixels[0].data, w, got, g)) differences++;
      }
    }
    return { compared: compared, differences: differences, dots: width * height };
  }, [pngs, footLines]);
}

// Waits until the canvas shows the screenshots' picture; on a timeout, says how far it was.
async function waitForPicture(page, screenshots, seconds, footLines = 0) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const seen = await canvasDifferences(page, screenshots, footLines);
    if (seen.differences === 0) return seen;
    if (Date.now() > deadline)
      throw new Error(`the canvas never showed ${path.basename(screenshots[0])}: ${seen.differences} dots differ`);
    await page.waitForTimeout(50);
  }
}

// The page's audio: the context's state and the loudest sample it played in `seconds`.
function listenToSound(page, seconds) {
  return page.evaluate(async (ms) => {
    const sdl = window.Module.SDL2;
    if (!sdl || !sdl.audioContext || !sdl.audio || !sdl.audio.scriptProcessorNode) return { state: "none", peak: 0 };
    const analyser = sdl.audioContext.createAnalyser();
    analyser.fftSize = 2048;
    sdl.audio.scriptProcessorNode.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (const end = performance.now() + ms; performance.now() < end; ) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      analyser.getFloatTimeDomainData(samples);
      for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
    }
    sdl.audio.scriptProcessorNode.disconnect(analyser);
    return { state: sdl.audioContext.state, peak: peak };
  }, seconds * 1000);
}

// A key held for a few frames, as a player presses it.
async function pressKey(page, key) {
  await page.keyboard.down(key);
  await page.waitForTimeout(100);
  await page.keyboard.up(key);
}

// Each chopper by a colour only it has, and the canvas columns it keeps to unflown: it falls
// from its start, crashes and starts there again.
const kChoppers = [
  { colour: [243, 186, 32], unflown: { left: 0, right: 70 } },
  { colour: [211, 56, 203], unflown: { left: 600, right: 672 } },
];
const kBelowPanel = 30;  // canvas rows above this are the panel

// Whether each chopper shows on the canvas outside the columns it keeps to unflown.
function choppersAway(page) {
  return page.evaluate(
    ({ choppers, top }) => {
      const screen = document.getElementById("screen");
      const got = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
      return choppers.map(({ colour, unflown }) => {
        for (let y = top; y < screen.height; y++) {
          for (let x = 0; x < screen.width; x++) {
            const i = (y * screen.width + x) * 4;
            const match = got[i] === colour[0] && got[i + 1] === colour[1] && got[i + 2] === colour[2];
            if (match && (x < unflown.left || x >= unflown.right)) return true;
          }
        }
        return false;
      });
    },
    { choppers: kChoppers, top: kBelowPanel },
  );
}

// Whether each chopper was seen away from where it falls unflown, looking for up to `seconds`
// or until each of `players` (0 and 1) has been.
async function choppersSeenAway(page, seconds, players = [0, 1]) {
  const moved = [false, false];
  for (const deadline = Date.now() + seconds * 1000; !players.every((p) => moved[p]) && Date.now() < deadline; ) {
    (await choppersAway(page)).forEach((away, player) => (moved[player] ||= away));
    await page.waitForTimeout(100);
  }
  return moved;
}

// What the page says once the program has ended.
async function statusOf(page) {
  await page.waitForFunction(() => !document.getElementById("restart").hidden, null, { timeout: 30000 });
  return page.textContent("#status");
}

module.exports = {
  serve,
  launch,
  canvasDifferences,
  waitForPicture,
  listenToSound,
  pressKey,
  choppersSeenAway,
  statusOf,
};
