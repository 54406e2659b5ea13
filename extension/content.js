// Runs in the marketplace's pages: remembers where the context menu was opened and, when
// the entry "灵犀快印(青禾软件)" is chosen, checks the page and reads the order list, the
// buyer's nickname and the address of the order's detail page.
'use strict';

const WRONG_PAGE = '该功能只能在淘宝店铺“已卖出的宝贝”页面使用！';
const NO_DATA = '无法获取数据，可能是该页面还未载入完成或淘宝已改版！';
const NOT_NICKNAME = '请在买家的旺旺呢称上点右键！';

let lastPoint = null;
let lastTarget = null;

document.addEventListener(
  'contextmenu',
  (event) => {
    lastPoint = { x: event.clientX, y: event.clientY };
    lastTarget = event.target;
  },
  true,
);

// The element's HTML with every script element taken out.
function htmlWithoutScripts(element) {
  const copy = element.cloneNode(true);
  copy.querySelectorAll('script').forEach((s) => s.remove());
  return copy.outerHTML;
}

function fail(text) {
  alert(text);
  return { ok: false };
}

function readList() {
  const list = document.getElementById('J_ListTable');
  if (!list || document.title !== '已卖出的宝贝') return fail(WRONG_PAGE);
  const listHtml = htmlWithoutScripts(list);
  if (!listHtml) return fail(NO_DATA);
  let element = null;
  if (lastPoint && Number.isFinite(lastPoint.x)) element = document.elementFromPoint(lastPoint.x, lastPoint.y);
  if (!element) element = lastTarget;
  if (!element || element.className !== 'nickname') return fail(NOT_NICKNAME);
  // The order row is the nickname's grandparent; its sixth cell holds the detail link as
  // its second child.
  let detailUrl = '';
  try {
    const cells = element.parentElement.parentElement.children;
    detailUrl = cells[5].children[1].href || '';
  } catch (e) {
    detailUrl = '';
  }
  if (!detailUrl) return fail(NO_DATA);
  return { ok: true, nickname: element.innerText, list: listHtml, detailUrl };
}

chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || !message) return false;
  if (message.type === 'tovana-read-list') {
    sendResponse(readList());
  } else if (message.type === 'tovana-alert') {
    alert(String(message.text));
    sendResponse(true);
  }
  return false;
});
