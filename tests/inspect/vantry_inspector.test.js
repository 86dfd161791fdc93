// Tests of the inspector page script (resources/vantry-inspector.js) in a small stand-in
// document: which messages it posts, what it reads from React's fibers, and how it treats
// clicks. The real page behaviour (WebKit, real events) is covered by the preview's tests.
// Run with: node --test tests/inspect/vantry_inspector.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const script = fs.readFileSync(
  path.resolve(__dirname, '../../resources/vantry-inspector.js'), 'utf8');

function element(tag, options = {}) {
  const attributes = options.attributes || {};
  return Object.assign({
    nodeType: 1,
    tagName: tag.toUpperCase(),
    id: options.id || '',
    className: options.className === undefined ? '' : options.className,
    innerText: options.text,
    style: {},
    getAttribute: (name) => (name in attributes ? attributes[name] : null),
    getBoundingClientRect: () => ({ left: 10, top: 20, width: 30, height: 40 }),
  }, options.own || {});
}

// A window with one document; the script runs in it as in a page's own world.
function page() {
  const posted = [];
  const listeners = [];
  const window = {
    webkit: { messageHandlers: { vantry: { postMessage: (m) => posted.push(structuredClone(m)) } } },
    document: {
      body: element('body'),
      addEventListener: (type, listener, capture) => listeners.push({ type, listener, capture }),
    },
  };
  window.window = window;
  const context = vm.createContext(window);
  const run = () => vm.runInContext(script, context);
  const dispatch = (type, target) => {
    const event = {
      type, target, prevented: false, stopped: false,
      preventDefault() { this.prevented = true; },
      stopPropagation() { this.stopped = true; },
      stopImmediatePropagation() { this.stopped = true; },
    };
    for (const entry of listeners) if (entry.type === type) entry.listener(event);
    return event;
  };
  run();
  return { window, posted, listeners, run, dispatch };
}

function withFiber(fiber, options = {}) {
  return element('div', { ...options, own: { __reactFiber$x1y2: fiber, ...(options.own || {}) } });
}

test('hover reports are sent only while inspecting and only when the element changes', () => {
  const p = page();
  const parent = element('section', { className: 'card wide', id: 'main', text: 'Hello' });
  const child = element('span');

  p.dispatch('mousemove', parent);
  assert.deepEqual(p.posted, []);

  p.window.__vantrySetInspectMode(true);
  p.dispatch('mousemove', parent);
  p.dispatch('mousemove', parent);
  p.dispatch('mousemove', child);
  assert.equal(p.posted.length, 2);
  assert.deepEqual(p.posted[0], {
    type: 'hover',
    source: null,
    componentName: null,
    rect: { x: 10, y: 20, width: 30, height: 40 },
    text: 'Hello',
    tagName: 'section',
    className: 'card wide',
    id: 'main',
    attributes: null,
  });
  assert.equal(p.posted[1].tagName, 'span');
  assert.equal(p.posted[1].className, null);
  assert.equal(p.posted[1].id, null);
  assert.equal(p.posted[1].text, null);
});

test('leaving the page always posts a bare leave and forgets the hovered element', () => {
  const p = page();
  const target = element('p');
  p.dispatch('mouseleave', p.window.document);
  p.window.__vantrySetInspectMode(true);
  p.dispatch('mousemove', target);
  p.dispatch('mouseleave', p.window.document);
  p.dispatch('mousemove', target);
  assert.deepEqual(p.posted.map((m) => m.type), ['leave', 'hover', 'leave', 'hover']);
  assert.deepEqual(p.posted[0], { type: 'leave' });
});

test('a click while inspecting is stopped and reported; otherwise it is left alone', () => {
  const p = page();
  const link = element('a', { attributes: { href: '/about' }, text: 'About' });
  const clickListener = p.listeners.find((l) => l.type === 'click');
  assert.equal(clickListener.capture, true);

  const ordinary = p.dispatch('click', link);
  assert.equal(ordinary.prevented, false);
  assert.equal(ordinary.stopped, false);
  assert.deepEqual(p.posted, []);

  p.window.__vantrySetInspectMode(true);
  const inspected = p.dispatch('click', link);
  assert.equal(inspected.prevented, true);
  assert.equal(inspected.stopped, true);
  assert.equal(p.posted.length, 1);
  assert.equal(p.posted[0].type, 'click');
  assert.deepEqual(p.posted[0].attributes, { href: '/about' });
  assert.equal(p.listeners.some((l) => l.type === 'mousedown' || l.type === 'mouseup'), false);
});

test('the switch sets and clears the body cursor, and a second run changes nothing', () => {
  const p = page();
  const body = p.window.document.body;
  body.style.cursor = 'wait';  // the page's own inline style
  p.window.__vantrySetInspectMode(true);
  assert.equal(body.style.cursor, 'crosshair');

  const count = p.listeners.length;
  const setter = p.window.__vantrySetInspectMode;
  p.run();
  assert.equal(p.listeners.length, count);
  assert.equal(p.window.__vantrySetInspectMode, setter);
  p.dispatch('mousemove', element('div'));
  assert.equal(p.posted.length, 1, 'the switch stayed on');

  p.window.__vantrySetInspectMode(false);
  assert.equal(body.style.cursor, '');
});

test('source comes from the own fiber, the name from the nearest named component', () => {
  function Card() {}
  function _Wrapper() {}
  const Styled = function () {};
  Styled.displayName = 'StyledButton';
  const cases = [
    {
      name: 'debug source and a wrapper passed over',
      fiber: {
        type: 'div',
        _debugSource: { fileName: '/app/src/Card.tsx', lineNumber: 12, columnNumber: 7 },
        return: { type: _Wrapper, return: { type: { render() {} }, return: { type: Card } } },
      },
      source: { file: '/app/src/Card.tsx', line: 12, column: 7 },
      componentName: 'Card',
    },
    {
      name: 'displayName before name',
      fiber: { type: 'button', return: { type: Styled, return: { type: Card } } },
      source: null,
      componentName: 'StyledButton',
    },
    {
      // React 19 keeps no _debugSource; the walk still names the component.
      name: 'render stack only',
      fiber: { type: 'div', _debugStack: new Error('react-stack-top-frame'), return: { type: Card } },
      source: null,
      componentName: 'Card',
    },
    {
      name: 'only underscore names: the last one stands',
      fiber: { type: 'div', return: { type: _Wrapper, return: { type: 'main' } } },
      source: null,
      componentName: '_Wrapper',
    },
    {
      name: 'no component at all',
      fiber: { type: 'div', return: { type: 'body', return: null } },
      source: null,
      componentName: null,
    },
  ];
  for (const c of cases) {
    const p = page();
    p.window.__vantrySetInspectMode(true);
    p.dispatch('mousemove', withFiber(c.fiber));
    assert.deepEqual(p.posted[0].source, c.source, c.name);
    assert.equal(p.posted[0].componentName, c.componentName, c.name);
  }
});

test('an odd fiber never stops the report', () => {
  const cyclic = { type: function _Loop() {} };
  cyclic.return = cyclic;
  const p = page();
  p.window.__vantrySetInspectMode(true);
  p.dispatch('mousemove', withFiber(cyclic));
  const throwing = withFiber({ get type() { throw new Error('boom'); } }, { text: 'still here' });
  p.dispatch('mousemove', throwing);
  assert.equal(p.posted.length, 2);
  assert.equal(p.posted[0].componentName, '_Loop');
  assert.equal(p.posted[1].text, 'still here');
  assert.equal(p.posted[1].componentName, null);
});

test('key attributes in their order, short non-empty values only; text capped', () => {
  const p = page();
  p.window.__vantrySetInspectMode(true);
  p.dispatch('mousemove', element('input', {
    attributes: {
      'aria-label': 'Search', placeholder: 'x'.repeat(99), name: 'x'.repeat(100), type: '',
      value: 'q', 'data-other': 'ignored', href: '/h',
    },
    text: 'a'.repeat(150),
  }));
  const message = p.posted[0];
  assert.deepEqual(Object.keys(message.attributes), ['href', 'placeholder', 'value', 'aria-label']);
  assert.equal(message.attributes.placeholder.length, 99);
  assert.equal(message.text, 'a'.repeat(100));

  // The cut never leaves half a surrogate pair.
  p.dispatch('mousemove', element('p', { text: 'a'.repeat(99) + '😀' + 'b' }));
  assert.equal(p.posted[1].text, 'a'.repeat(99));
  p.dispatch('mousemove', element('p', { text: 'a'.repeat(98) + '😀' + 'b' }));
  assert.equal(p.posted[2].text, 'a'.repeat(98) + '😀');
});

test('an SVG element gives its class attribute and no text', () => {
  const p = page();
  p.window.__vantrySetInspectMode(true);
  const svg = element('path', {
    className: { baseVal: 'icon', animVal: 'icon' },
    attributes: { class: 'icon' },
  });
  svg.tagName = 'path';
  delete svg.innerText;
  p.dispatch('mousemove', svg);
  assert.equal(p.posted[0].className, 'icon');
  assert.equal(p.posted[0].text, null);
  assert.equal(p.posted[0].tagName, 'path');
});
