// Online play in the browser, end to end on loopback: the real airbrawl-server on 127.0.0.1
// (port 0) serves the built page and its WebSocket; a page hosts ("Host online") and another
// page joins from the link it shows, then a native airbrawl joins a page's room by its code,
// and a page opens the link a native host prints. Each pair plays a duel and both sides come back to the same menu, dot for dot the
// headless host's; the page says it plays relayed, that the other player has left, and why
// it could not play (a wrong code, a host that refused it).
//   node tests/web/online_test.js NATIVE_AIRBRAWL NATIVE_SERVER WEB_DIRECTORY
"use strict";
const assert = require("assert");
const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const web = require("./support");

const kMenuFrame = 690;
const kFieldFrame = 780;  // the menu again, after F4 at 701 chose battlefield 2
const kAfterDuelFrame = 1600;  // back on the menu after a duel, whose Esc left the border grey
const kHostEndFrame = 2000;    // a native host playing the same script ends there, with F10
// The native joiner's picture of the menu after the duel, and its F10: well after the page is back there.
const kNativeShotFrame = 2400;
const kTimeout = 60;  // seconds for any one picture or state to come
const kClockLines = 14;  // at the foot of a watched duel's picture: its time and how far behind it is

// The headless host's menu, before and after F4 and after a duel on battlefield 2, with the sound
// dialog answered as ?sound=L does.
function headlessPictures(airbrawl, directory) {
  const script = [
    `${kMenuFrame} screenshot menu`,
    "701 tap f4",
    `${kFieldFrame} screenshot field2`,
    "800 tap f1",
    "1100 down esc",
    "1300 up esc",
    `${kAfterDuelFrame} screenshot after-duel`,
    `${kHostEndFrame} tap f10`,
  ];
  fs.writeFileSync(path.join(directory, "menus"), script.join("\n") + "\n");
  const frames = `${kAfterDuelFrame + 1}`;  // the frame guard ends the run before F10
  try {
    execFileSync(airbrawl, ["--headless", "--sound", "L", "--script", "menus", "--max-frames", frames], {
      cwd: directory,
      stdio: "ignore",
    });
  } catch (error) {
    if (error.status !== 3) throw error;  // the frame guard ends the run
  }
  const picture = (name) => [path.join(directory, `${name}.png`)];
  return { menu: picture("menu"), field2: picture("field2"), afterDuel: picture("after-duel") };
}

// airbrawl-server on 127.0.0.1 at a free port, serving the page; resolves with its URL.
function startServer(program, webDirectory) {
  const child = spawn(program, ["--listen", "127.0.0.1:0", "--web", webDirectory], { stdio: ["ignore", "pipe", "pipe"] });
  child.stderr.on("data", () => {});  // its log: one line a room event
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (bytes) => {
      out += bytes;
      const listening = out.match(/listening on (127\.0\.0\.1:\d+)/);
      if (listening) resolve({ url: `http://${listening[1]}/`, at: listening[1], child: child });
    });
    child.on("exit", (code) => reject(new Error(`airbrawl-server ended with ${code}: ${out}`)));
  });
}

async function onlineState(page, state) {
  await page.waitForFunction((want) => document.getElementById("online").dataset.state === want, state, {
    timeout: kTimeout * 1000,
  });
  return page.textContent("#online");
}

// A page that hosts: its room's link, once the server has made the room.
async function hostRoom(browser, url) {
  const host = await browser.newPage();
  await host.goto(url + "?host&sound=L");
  const waiting = await onlineState(host, "waiting");
  const link = await host.getAttribute("#room-link", "href");
  const code = waiting.match(/^Room ([0-9A-Z]{6}): waiting for the other player/);
  assert.ok(code, `the page shows the code: "${waiting}"`);
  assert.strictEqual(link, `${url}?room=${code[1]}`, "and the link to send");
  return { host: host, code: code[1], link: link };
}

async function expectRelayed(page) {
  const playing = await onlineState(page, "connected");
  assert.strictEqual(playing, "Playing online, relayed.");
}

async function hold(page, key, ms) {
  await page.keyboard.down(key);
  await page.waitForTimeout(ms);
  await page.keyboard.up(key);
}

// Player 1 flies up and to the right, player 2 (a page, when given) up and to the left, as the
// native online test's scripts do; then the host's Esc ends the duel.
async function playDuel(host, joiner) {
  await web.pressKey(host, "F1");
  await host.waitForTimeout(1500);  // the wipe into the duel
  const fly = async (page, side) => {
    await hold(page, "ArrowUp", 430);
    await hold(page, side, 430);
  };
  await Promise.all([fly(host, "ArrowRight"), joiner ? fly(joiner, "ArrowLeft") : null]);
  await host.waitForTimeout(1500);
}

async function endDuel(host) {
  await hold(host, "Escape", 1000);
}

// Two pages, one hosting and one opened from its link, play the duel: each sees both choppers
// fly and both come back to the menu of battlefield 2; the host's F10 ends both programs.
async function checkPageAgainstPage(browser, url, pictures) {
  const { host, link } = await hostRoom(browser, url);
  const joiner = await browser.newPage();
  await joiner.goto(link);
  await Promise.all([expectRelayed(host), expectRelayed(joiner)]);
  console.log("ok: a page joins from the link another page shows, relayed");

  await web.waitForPicture(host, pictures.menu, kTimeout);
  await web.pressKey(host, "F4");
  await Promise.all([host, joiner].map((page) => web.waitForPicture(page, pictures.field2, kTimeout)));
  await playDuel(host, joiner);
  for (const page of [host, joiner]) {
    assert.deepStrictEqual(await web.choppersSeenAway(page, 20), [true, true], "both choppers fly on each page");
  }
  await endDuel(host);
  await Promise.all([host, joiner].map((page) => web.waitForPicture(page, pictures.afterDuel, kTimeout)));
  console.log("ok: page against page: both choppers fly on both pages, and both come back to the same menu");

  await web.pressKey(host, "F10");
  for (const page of [host, joiner]) assert.match(await web.statusOf(page), /exit code 0\b/);
  console.log("ok: the host's F10 ends both pages' programs");
  await host.close();
  await joiner.close();
}

// A native airbrawl joins a page's room by its code; its picture of the menu after the duel is
// the page's; when it goes, the page says so.
async function checkPageAgainstNative(browser, url, at, airbrawl, pictures, directory) {
  const { host, code } = await hostRoom(browser, url);
  const shot = path.join(directory, "native-menu.png");
  // Player 2 flies where the duel is under way by then, as the page's keys bring it on a calm machine.
  const script = ["1000 down up", "1030 up up", "1040 down left", "1070 up left", `${kNativeShotFrame} screenshot native-menu`];
  fs.writeFileSync(path.join(directory, "joiner"), script.join("\n") + "\n");
  const native = spawn(airbrawl, ["--headless", "--join", code, "--server", at, "--script", "joiner"], {
    cwd: directory,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let nativeErr = "";
  native.stderr.on("data", (bytes) => (nativeErr += bytes));
  const ended = new Promise((resolve) => native.on("exit", (code, signal) => resolve(code ?? signal)));
  try {
    await expectRelayed(host);
    await web.waitForPicture(host, pictures.menu, kTimeout);
    await web.pressKey(host, "F4");
    await web.waitForPicture(host, pictures.field2, kTimeout);
    await playDuel(host, null);
    assert.ok((await web.choppersSeenAway(host, 20, [0]))[0], "player 1 flies");
    await endDuel(host);
    await web.waitForPicture(host, pictures.afterDuel, kTimeout);
    for (const deadline = Date.now() + kTimeout * 1000; !fs.existsSync(shot); await host.waitForTimeout(100)) {
      assert.ok(Date.now() < deadline, `the native joiner took no picture: ${nativeErr}`);
    }
    assert.ok(fs.readFileSync(shot).equals(fs.readFileSync(pictures.afterDuel[0])), "the native side's menu is too");
    await web.waitForPicture(host, [shot], 5);
    console.log("ok: page against native: the native joiner's menu after the duel is the page's, dot for dot");
    native.kill("SIGTERM");
    assert.strictEqual(await ended, 143, nativeErr);
    assert.strictEqual(await onlineState(host, "left"), "The other player has left.");
    console.log("ok: when the native side goes, the page says the other player has left");
  } finally {
    native.kill("SIGKILL");
    await host.close();
  }
}

// The link a native host prints on its standard output.
function printedLink(native) {
  let out = "";
  return new Promise((resolve, reject) => {
    native.stdout.on("data", (bytes) => {
      out += bytes;
      const printed = out.match(/^(http:\/\/\S+\/\?room=[0-9A-Z]{6})$/m);
      if (printed) resolve(printed[1]);
    });
    native.on("exit", (code) => reject(new Error(`the native host ended with ${code} and printed no link`)));
  });
}

// A page opened from the link a native host prints joins its room, and its canvas comes to the
// native host's menu after the native script's duel; the host's F10 ends both programs.
async function checkNativeHostAndPage(browser, at, airbrawl, pictures, directory) {
  const native = spawn(
    airbrawl,
    ["--headless", "--host", "--server", at, "--sound", "L", "--script", "menus", "--max-frames", `${kHostEndFrame + 100}`],
    { cwd: directory, stdio: ["ignore", "pipe", "pipe"] },
  );
  let nativeErr = "";
  native.stderr.on("data", (bytes) => (nativeErr += bytes));
  const ended = new Promise((resolve) => native.on("exit", (code, signal) => resolve(code ?? signal)));
  const page = await browser.newPage();
  try {
    await page.goto(await printedLink(native));
    await expectRelayed(page);
    await web.waitForPicture(page, pictures.afterDuel, kTimeout);
    assert.match(await web.statusOf(page), /exit code 0\b/);
    assert.strictEqual(await ended, 0, nativeErr);
    console.log("ok: a page opened from a native host's link plays its duel to the same menu");
  } finally {
    native.kill("SIGKILL");
    await page.close();
  }
}

// A native host whose data files differ refuses the page that joins it: the page says why in the
// host's words, and its program ends with 5.
async function checkRefusedByTheHost(browser, at, airbrawl, directory) {
  const otherData = path.join(directory, "other-data");
  fs.mkdirSync(otherData);
  for (const name of fs.readdirSync(path.dirname(airbrawl)).filter((file) => /^airbrawl\.\d{3}$/.test(file))) {
    fs.copyFileSync(path.join(path.dirname(airbrawl), name), path.join(otherData, name));
  }
  fs.appendFileSync(path.join(otherData, "airbrawl.006"), "x");  // another data set, as far as the hash sees
  const native = spawn(airbrawl, ["--headless", "--data", otherData, "--host", "--server", at, "--max-frames", "100"], {
    cwd: directory,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const page = await browser.newPage();
  try {
    const link = await printedLink(native);
    await page.goto(link);
    const failed = await onlineState(page, "failed");
    assert.strictEqual(failed, "Online play failed: the host refused: the other side has different data files.");
    assert.match(await web.statusOf(page), /exit code 5\b/);
    console.log(`ok: refused by the host: "${failed}"`);
  } finally {
    native.kill("SIGKILL");
    await page.close();
  }
}

// A page opened with ?watch=CODE watches a native host's duel against a native joiner: it says
// it watches the room, and its canvas comes to the host's menu after the duel. A wrong code is
// the server's answer in words and exit 5.
async function checkWatchedByAPage(browser, url, at, airbrawl, pictures, directory) {
  const page = await browser.newPage();
  await page.goto(url + "?watch=ABCDEF");
  const failed = await onlineState(page, "failed");
  assert.match(failed, /^Watching failed: the room server refused: no room has that code/);
  assert.match(await web.statusOf(page), /exit code 5\b/);
  console.log(`ok: watching a wrong code: "${failed}"`);

  const native = spawn(
    airbrawl,
    ["--headless", "--realtime", "--host", "--server", at, "--watch-delay", "0", "--sound", "L", "--script", "menus",
     "--max-frames", `${kHostEndFrame + 100}`],
    { cwd: directory, stdio: ["ignore", "pipe", "pipe"] },
  );
  let nativeErr = "";
  native.stderr.on("data", (bytes) => (nativeErr += bytes));
  const ended = new Promise((resolve) => native.on("exit", (code, signal) => resolve(code ?? signal)));
  let joiner = null;
  try {
    const code = (await printedLink(native)).split("=").pop();
    // The joiner presses nothing: the host's F10 ends it before its one line.
    fs.writeFileSync(path.join(directory, "idle"), `${kNativeShotFrame} screenshot idle\n`);
    joiner = spawn(airbrawl, ["--headless", "--join", code, "--server", at, "--script", "idle"], {
      cwd: directory,
      stdio: "ignore",
    });
    await page.goto(url + "?watch=" + code);
    await page.waitForFunction(() => document.getElementById("online").textContent.startsWith("Watching room "), null, {
      timeout: kTimeout * 1000,
    });
    assert.match(await page.textContent("#online"), new RegExp(`^Watching room ${code}(, catching up|\\.)`));
    // The window opens once the stream's head has come.
    await page.waitForFunction(() => document.getElementById("screen").width > 0, null, { timeout: kTimeout * 1000 });
    await web.waitForPicture(page, pictures.afterDuel, kTimeout, kClockLines);
    assert.strictEqual(await ended, 0, nativeErr);
    console.log("ok: a page watching a native duel comes to the host's menu after it, dot for dot");
  } finally {
    native.kill("SIGKILL");
    if (joiner) joiner.kill("SIGKILL");
    await page.close();
  }
}

// A code no room has: the page says the server's answer in words, and the program ends with 5.
async function checkWrongCode(browser, url) {
  const page = await browser.newPage();
  await page.goto(url + "?room=ABCDEF");
  const failed = await onlineState(page, "failed");
  assert.match(failed, /^Online play failed: the room server refused: no room has that code/);
  assert.match(await web.statusOf(page), /exit code 5\b.*no room has that code/);
  await page.close();
  console.log(`ok: a wrong code: "${failed}"`);
}

async function main() {
  const [airbrawl, serverProgram, webDirectory] = process.argv.slice(2).map((file) => path.resolve(file));
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "airbrawl-web-online-"));
  const pictures = headlessPictures(airbrawl, directory);
  const server = await startServer(serverProgram, webDirectory);
  const browser = await web.launch();
  try {
    await checkWrongCode(browser, server.url);
    await checkWatchedByAPage(browser, server.url, server.at, airbrawl, pictures, directory);
    await checkRefusedByTheHost(browser, server.at, airbrawl, directory);
    await checkPageAgainstPage(browser, server.url, pictures);
    await checkPageAgainstNative(browser, server.url, server.at, airbrawl, pictures, directory);
    await checkNativeHostAndPage(browser, server.at, airbrawl, pictures, directory);
  } finally {
    await browser.close();
    server.child.kill("SIGTERM");
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
