// The browser extension end to end: headless Chromium with the unpacked extension the
// program wrote into its data folder, pages in the marketplace's structure served from
// 127.0.0.1, the native host the program registered, and the running program saving the bill.
//
// node extension_e2e.mjs TOVANA TOVANA_CLI LOG_DIR
// Each run works in a fresh short folder of its own under the temporary folder (the program's
// socket path must stay short) with a private runtime folder; the program's output is logged
// to LOG_DIR and shown when a check fails.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [tovana, cli, logDir] = process.argv.slice(2);
if (!tovana || !cli || !logDir) {
  console.error('usage: node extension_e2e.mjs TOVANA TOVANA_CLI LOG_DIR');
  process.exit(2);
}
fs.mkdirSync(logDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tve2e-'));
const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'tvrt-'));
fs.chmodSync(runtime, 0o700);
const home = path.join(work, 'home');
// The user's default data folder: only its program registers the host for the user's browsers.
const data = path.join(home, '.local/share/tovana') + '/';
fs.mkdirSync(home, { recursive: true });
const programLog = path.join(logDir, 'tovana.log');

let failures = 0;
function check(condition, what) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
  if (!condition) failures += 1;
}

const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, QT_QPA_PLATFORM: 'offscreen' };
delete env.XDG_CONFIG_HOME;
delete env.XDG_DATA_HOME;
delete env.TOVANA_HOME;
// A command of the set-up that fails ends the test at once, with what it said.
function run(program, args) {
  const r = spawnSync(program, args, { env, encoding: 'utf8' });
  if (r.error || r.status !== 0)
    throw new Error(`${program} ${args.join(' ')} failed (${r.error || `exit ${r.status}`}): ${r.stderr}`);
  return r.stdout.trim();
}
function sql(statement) {
  return run('sqlite3', [path.join(data, 'qh_Tovana.db'), statement]);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The program ending early fails every wait at once.
let programExit = null;
async function waitFor(test, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (test()) return;
    if (programExit) throw new Error(`the program ended (${programExit}) while waiting for ${what}`);
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// ---- the data folder and the running program ---------------------------------------------
const hostManifest = path.join(home, '.config/chromium/NativeMessagingHosts/com.tovana.capture.json');
const server = http.createServer(serve);
let context;
let program;
try {
  run(cli, ['open', '--data-dir', data]);
  sql(
    "insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1);" +
      "insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');",
  );
  fs.mkdirSync(path.join(data, 'config'), { recursive: true });
  fs.writeFileSync(path.join(data, 'config', 'TfrmMain.ini'), '[sysPar]\r\nNearDayRepeat=0\r\n');
  const screen = path.join(work, 'screen.json');
  fs.writeFileSync(screen, JSON.stringify({ screens: [{ name: 's', x: 0, y: 0, width: 1280, height: 800, logicalDpi: 96, dpr: 1 }] }));
  const log = fs.openSync(programLog, 'w');
  program = spawn(tovana, ['--data-dir', data], {
    env: { ...env, QT_QPA_PLATFORM: `offscreen:configfile=${screen}` },
    stdio: ['ignore', log, log],
  });
  fs.closeSync(log);
  program.on('exit', (code, signal) => {
    programExit = signal ? `signal ${signal}` : `exit code ${code}`;
  });
  await waitFor(() => fs.existsSync(hostManifest), 60000, 'the host manifest');
  check(JSON.parse(fs.readFileSync(hostManifest, 'utf8')).allowed_origins[0] ===
      'chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/', 'the program registered the host for our extension');

  // ---- the pages ---------------------------------------------------------------------------
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;

  // The extension as the program copied it, allowed onto the test server as well.
  const extension = path.join(work, 'extension');
  fs.cpSync(path.join(data, 'extension/chromium'), extension, { recursive: true });
  const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'manifest.json'), 'utf8'));
  manifest.host_permissions.push('http://127.0.0.1/*');
  manifest.content_scripts[0].matches.push('http://127.0.0.1/*');
  fs.writeFileSync(path.join(extension, 'manifest.json'), JSON.stringify(manifest));

  // ---- the browser -------------------------------------------------------------------------
  context = await chromium.launchPersistentContext(path.join(home, '.config/chromium'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    env,
    ignoreDefaultArgs: ['--disable-extensions'],
    args: [
      '--headless=new',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--disable-extensions-except=${extension}`,
      `--load-extension=${extension}`,
    ],
  });
  const worker = context.serviceWorkers()[0] || (await context.waitForEvent('serviceworker'));
  check(worker.url().startsWith('chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/'), 'the key pins the extension id');

  const page = await context.newPage();
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.accept();
  });
  // A right-click at an element, then the menu entry.
  async function capture(url, selector) {
    alerts.length = 0;
    await page.goto(`${base}${url}`);
    await page.click(selector, { button: 'right' });
    return worker.evaluate(async (address) => {
      const tabs = await chrome.tabs.query({});
      const tab = tabs.find((t) => t.url === address);
      return globalThis.tovanaMenuClick({ menuItemId: 'tovana-capture', frameId: 0 }, tab);
    }, `${base}${url}`);
  }

  let reply = await capture('/other.html', '#J_ListTable td');
  check(!reply.ok && alerts[0] === '该功能只能在淘宝店铺“已卖出的宝贝”页面使用！', 'a page other than 已卖出的宝贝 is refused');

  reply = await capture('/sold.html', 'td.price');
  check(!reply.ok && alerts[0] === '请在买家的旺旺呢称上点右键！', 'a click outside a nickname is refused');

  const started = Date.now();
  reply = await capture('/sold-slow.html', '.nickname');
  const waited = Date.now() - started;
  check(!reply.ok && alerts[0] === '由于淘宝网速太慢，暂时无法获取数据，请稍候再试！', 'a detail page without its footer times out');
  check(waited >= 5000 && waited < 15000, `the wait lasted about 5000 ms (${waited} ms)`);
  const detailTabOpen = () => context.pages().some((p) => p.url().includes('detail'));
  await waitFor(() => !detailTabOpen(), 3000, 'the detail tab to close').catch(() => {});
  check(!detailTabOpen(), 'the detail tab is closed again');
  check(sql('select count(*) from qh_expressList') === '0', 'nothing was saved so far');

  reply = await capture('/sold.html', '.nickname');
  check(reply.ok === true && /^\d{17}$/.test(reply.stamp || ''), `the native host wrote the hand-off ${reply.stamp}`);
  check(reply.delivery === 'handed', 'the running program took the stamp');
  check(alerts.length === 0, 'no alert on success');
  check(!fs.existsSync(path.join(data, 'Tmp', `${reply.stamp}.txt`)), 'the capture consumed the hand-off file');
  check(sql('select toName||"|"||clientID||"|"||toCity||"|"||Postage||"|"||TotalMoney from qh_expressList') ===
      '张三|tb买家01|杭州市|5|95', 'the bill is saved with the recipient and totals');
  check(sql('select GoodsName||"|"||ArtNo||"|"||SPEC||"|"||OrderID_taobao from qh_expressDetail') ===
      'T恤 男 短袖|A01|白色 XL|88001122', 'with its goods line');
  check(sql('select FlagMemo from qh_expressList') === '送一双袜子', 'and the flag memo, scripts stripped');
  check(!programExit, `the program is still running (${programExit || 'yes'})`);
} catch (e) {
  console.error(e);
  failures += 1;
} finally {
  if (context) await context.close().catch(() => {});
  server.close();
  // The program is ended and waited for, so nothing of it outlives the test.
  if (program && !programExit) {
    const ended = new Promise((resolve) => program.once('exit', resolve));
    program.kill('SIGTERM');
    const timer = setTimeout(() => program.kill('SIGKILL'), 10000);
    await ended;
    clearTimeout(timer);
  }
}
if (failures && fs.existsSync(programLog)) {
  console.log(`---- the program's output (${programLog}) ----`);
  console.log(fs.readFileSync(programLog, 'utf8'));
}
fs.rmSync(work, { recursive: true, force: true });
fs.rmSync(runtime, { recursive: true, force: true });
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);

// ---- pages in the marketplace's structure ------------------------------------------------------
function soldPage(detail) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>已卖出的宝贝</title></head><body>
<div id="J_ListTable"><script>window.notInTheList = 1;</script><table>
<tr><th>宝贝</th><th>单价</th><th>数量</th><th>售后</th><th>买家</th><th>交易状态</th><th>实收款</th><th>评价</th></tr>
<tr><td colspan="8">批量发货</td></tr>
<tr><td colspan="8">订单编号：88001122 成交时间：2024-01-05 10:01:02</td></tr>
<tr><td><div>T恤 男 短袖</div><div>商家编码:A01</div><div>颜色分类:白色 尺码:XL</div></td>
<td class="price">50.00</td><td>2</td><td><a href="#">投诉维权</a></td>
<td><a class="nickname">tb买家01</a> <a>和我联系</a></td>
<td><span>买家已付款</span> <a href="${detail}">详情</a></td>
<td>95.00<br>(含快递:5.00)</td><td></td></tr>
<tr><td colspan="8">第1页</td></tr><tr><td colspan="8">共1页</td></tr>
</table></div></body></html>`;
}
function serve(request, response) {
  const pages = {
    '/sold.html': soldPage('/detail.html'),
    '/sold-slow.html': soldPage('/detail-slow.html'),
    '/other.html':
      '<!doctype html><html><head><meta charset="utf-8"><title>其他页面</title></head><body>' +
      '<table id="J_ListTable"><tr><td>x</td></tr></table></body></html>',
    '/detail.html': `<!doctype html><html><head><meta charset="utf-8"><title>交易详情</title></head><body>
<div id="detail-panel"><script>var s = "<div class=bz>不是备注</div>";</script>
<div class=bz>备注：<br>送一双袜子</div>
<table><tr><td>订单编号：</td><td>88001122</td></tr></table>
<table><tr><td>收货地址：</td><td>张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000</td></tr>
<tr><td>运送方式：</td><td>快递</td></tr><tr><td>买家留言：</td><td>请尽快发货</td></tr></table></div>
<script>setTimeout(() => { const f = document.createElement('div'); f.id = 'footer'; document.body.appendChild(f); }, 300);</script>
</body></html>`,
    '/detail-slow.html':
      '<!doctype html><html><head><meta charset="utf-8"><title>交易详情</title></head><body>' +
      '<div id="detail-panel">没有页脚</div></body></html>',
  };
  const body = pages[new URL(request.url, 'http://x').pathname];
  response.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
  response.end(body || 'not found');
}
