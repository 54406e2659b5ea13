// The context-menu entry "灵犀快印(青禾软件)": reads the order list from the page, opens the
// order's detail page in a background tab, waits for it (at most 5000 ms), and hands the
// nickname and both pages to the desktop program through its native-messaging host.
'use strict';

const HOST = 'com.tovana.capture';
const MENU_ID = 'tovana-capture';
const DETAIL_WAIT_MS = 5000;
const TOO_SLOW = '由于淘宝网速太慢，暂时无法获取数据，请稍候再试！';
const NO_DATA = '无法获取数据，可能是该页面还未载入完成或淘宝已改版！';
const NO_PROGRAM =
  '无法启动青禾快递单发货单打印软件，请先运行一次该软件（它会为浏览器登记本机程序），然后重新打开浏览器。';

// The pages the extension works on: those its content script runs in.
function pagePatterns() {
  const scripts = chrome.runtime.getManifest().content_scripts || [];
  return scripts.length ? scripts[0].matches : [];
}

// Whether a URL lies on one of the pages above ("*://*.host/*" patterns and the like).
function onOurPages(url) {
  let u;
  try {
    u = new URL(url);
  } catch (e) {
    return false;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return false;
  return pagePatterns().some((pattern) => {
    const m = /^(\*|https?):\/\/([^/]+)\//.exec(pattern);
    if (!m) return false;
    if (m[1] !== '*' && m[1] + ':' !== u.protocol) return false;
    const host = m[2].replace(/:\d+$/, '');
    if (host === '*') return true;
    if (host.startsWith('*.')) return u.hostname === host.slice(2) || u.hostname.endsWith(host.slice(1));
    return u.hostname === host;
  });
}

function createMenu() {
  chrome.contextMenus.removeAll(() => {
    chrome.contextMenus.create({
      id: MENU_ID,
      title: '灵犀快印(青禾软件)',
      contexts: ['all'],
      documentUrlPatterns: pagePatterns(),
    });
  });
}

chrome.runtime.onInstalled.addListener(createMenu);
chrome.runtime.onStartup.addListener(createMenu);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs inside the detail page: its panel without scripts once the footer is there.
function takeDetailPanel() {
  if (!document.getElementById('footer')) return null;
  const panel = document.getElementById('detail-panel');
  if (!panel) return '';
  const copy = panel.cloneNode(true);
  copy.querySelectorAll('script').forEach((s) => s.remove());
  return copy.outerHTML;
}

async function readDetail(url) {
  const tab = await chrome.tabs.create({ url, active: false });
  const deadline = Date.now() + DETAIL_WAIT_MS;
  try {
    while (Date.now() < deadline) {
      try {
        const [result] = await chrome.scripting.executeScript({ target: { tabId: tab.id }, func: takeDetailPanel });
        if (result && typeof result.result === 'string') return { ok: true, html: result.result };
      } catch (e) {
        // The page is still loading.
      }
      await sleep(50);
    }
    return { ok: false, message: TOO_SLOW };
  } finally {
    chrome.tabs.remove(tab.id).catch(() => {});
  }
}

function alertIn(tabId, frameId, text) {
  return chrome.tabs.sendMessage(tabId, { type: 'tovana-alert', text }, { frameId }).catch(() => {});
}

async function onMenuClick(info, tab) {
  if (info.menuItemId !== MENU_ID || !tab || tab.id === undefined) return { ok: false };
  const frameId = info.frameId || 0;
  let page;
  try {
    page = await chrome.tabs.sendMessage(tab.id, { type: 'tovana-read-list' }, { frameId });
  } catch (e) {
    return { ok: false };  // not one of our pages
  }
  if (!page || !page.ok) return { ok: false };  // the page has shown why
  if (!onOurPages(page.detailUrl)) {
    await alertIn(tab.id, frameId, NO_DATA);
    return { ok: false };
  }
  const detail = await readDetail(page.detailUrl);
  if (!detail.ok) {
    await alertIn(tab.id, frameId, detail.message);
    return { ok: false };
  }
  let reply;
  try {
    reply = await chrome.runtime.sendNativeMessage(HOST, {
      type: 'capture',
      nickname: page.nickname,
      list: page.list,
      detail: detail.html,
    });
  } catch (e) {
    await alertIn(tab.id, frameId, NO_PROGRAM);
    return { ok: false };
  }
  if (!reply || !reply.ok) {
    await alertIn(tab.id, frameId, (reply && reply.error) || NO_PROGRAM);
    return { ok: false };
  }
  return reply;
}

chrome.contextMenus.onClicked.addListener((info, tab) => {
  onMenuClick(info, tab);
});
// Lets a test drive the same path as a click on the entry.
globalThis.tovanaMenuClick = onMenuClick;
