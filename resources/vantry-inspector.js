// Vantry's element inspector. Runs at document end in the preview's main frame, in the
// page's own world so that React's fiber properties are visible. While the page's inspect
// switch is on it reports the element under the pointer and turns clicks into selections;
// it draws nothing (the highlight is drawn natively).
//
// Page interface: window.__vantrySetInspectMode(on) and the marker window.__vantryInjected.
// Messages go to window.webkit.messageHandlers.vantry, one object each:
//   { type: "hover" | "click", source, componentName, rect, text, tagName, className, id,
//     attributes }  or  { type: "leave" }
(function () {
  'use strict';

  // A second evaluation in the same document must not add another set of listeners.
  if (window.__vantryInjected) return;
  window.__vantryInjected = true;

  var MAX_TEXT_UNITS = 100;
  var MAX_ATTRIBUTE_UNITS = 100;
  // A fiber chain with a cycle (a page can put anything on an element) must not hang the page.
  var MAX_FIBER_STEPS = 10000;
  var KEY_ATTRIBUTES = ['href', 'src', 'alt', 'type', 'name', 'placeholder', 'value',
                        'data-testid', 'role', 'aria-label'];

  var lastHovered = null;
  var inspectMode = false;

  function post(message) {
    try {
      window.webkit.messageHandlers.vantry.postMessage(message);
    } catch (error) {
      // Outside the preview there is no handler; nothing to report to.
    }
  }

  window.__vantrySetInspectMode = function (on) {
    inspectMode = Boolean(on);
    if (document.body) document.body.style.cursor = inspectMode ? 'crosshair' : '';
  };

  // The first `limit` UTF-16 code units, one fewer when the cut would split a surrogate pair
  // (half a pair is not valid text and would spoil the whole message on the native side).
  function cut(text, limit) {
    if (text.length <= limit) return text;
    var end = limit;
    var last = text.charCodeAt(end - 1);
    if (last >= 0xD800 && last <= 0xDBFF) end -= 1;
    return text.slice(0, end);
  }

  function getReactInfo(element) {
    var info = { source: null, componentName: null };
    try {
      var keys = Object.keys(element);
      var fiberKey = null;
      for (var i = 0; i < keys.length; i++) {
        if (keys[i].indexOf('__reactFiber') === 0 || keys[i].indexOf('_reactFiber') === 0) {
          fiberKey = keys[i];
          break;
        }
      }
      if (fiberKey === null) return info;
      var fiber = element[fiberKey];
      if (!fiber) return info;

      var debugSource = fiber._debugSource;
      if (debugSource) {
        info.source = {
          file: debugSource.fileName,
          line: debugSource.lineNumber,
          column: debugSource.columnNumber
        };
      }

      // The nearest component above the element: names beginning with "_" are internal
      // wrappers, so the walk goes on past them.
      var current = fiber;
      for (var steps = 0; current && steps < MAX_FIBER_STEPS; steps++) {
        if (typeof current.type === 'function') {
          var name = current.type.displayName || current.type.name || null;
          info.componentName = name;
          if (typeof name === 'string' && name.length > 0 && name.charAt(0) !== '_') break;
        }
        current = current.return;
      }
    } catch (error) {
      // A page's odd fiber shape must not stop the report; what was read so far stands.
    }
    return info;
  }

  function getKeyAttributes(element) {
    var attributes = null;
    for (var i = 0; i < KEY_ATTRIBUTES.length; i++) {
      var name = KEY_ATTRIBUTES[i];
      var value = element.getAttribute(name);
      if (value && value.length < MAX_ATTRIBUTE_UNITS) {
        if (attributes === null) attributes = {};
        attributes[name] = value;
      }
    }
    return attributes;
  }

  function classNameOf(element) {
    // An SVG element's className is an animated value, not text; its attribute is the text.
    var value = typeof element.className === 'string' ? element.className
                                                       : element.getAttribute('class');
    return value ? value : null;
  }

  function sendMessage(type, element) {
    var rect = element.getBoundingClientRect();
    var react = getReactInfo(element);
    var rendered = element.innerText;
    post({
      type: type,
      source: react.source,
      componentName: react.componentName,
      rect: { x: rect.left, y: rect.top, width: rect.width, height: rect.height },
      text: typeof rendered === 'string' && rendered.length > 0 ? cut(rendered, MAX_TEXT_UNITS)
                                                                 : null,
      tagName: String(element.tagName).toLowerCase(),
      className: classNameOf(element),
      id: element.id ? element.id : null,
      attributes: getKeyAttributes(element)
    });
  }

  function isElement(target) {
    return target !== null && typeof target === 'object' && target.nodeType === 1;
  }

  document.addEventListener('mousemove', function (event) {
    if (!inspectMode) return;
    var target = event.target;
    if (!isElement(target) || target === lastHovered) return;
    lastHovered = target;
    sendMessage('hover', target);
  });

  document.addEventListener('mouseleave', function () {
    lastHovered = null;
    post({ type: 'leave' });
  });

  // Capture phase on the document, so the page's own handlers never see the click.
  document.addEventListener('click', function (event) {
    if (!inspectMode) return;
    event.preventDefault();
    event.stopPropagation();
    event.stopImmediatePropagation();
    if (isElement(event.target)) sendMessage('click', event.target);
  }, true);
})();
