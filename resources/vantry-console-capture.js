// Reports the page's console.log/error/warn calls and its failed fetch calls to the
// "consoleLog" message handler. Runs at document start in every frame, inside a function so
// that it leaves no globals behind. Whatever happens while reporting, the page's own
// functions are still called and still behave as before: a report must never break a page.
(function () {
    'use strict';
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.consoleLog;
    if (!handler || typeof handler.postMessage !== 'function') return;
    var postMessage = handler.postMessage;

    function report(type, message) {
        try {
            postMessage.call(handler, { type: type, message: message });
        } catch (ignored) {
        }
    }

    // The page's own string conversion; a value whose conversion throws (a toString that
    // throws, an object without a prototype) is reported by its default text form instead.
    function toText(value) {
        try {
            return String(value);
        } catch (ignored) {
        }
        try {
            return Object.prototype.toString.call(value);
        } catch (ignored) {
            return '[unprintable]';
        }
    }

    function joinArguments(args) {
        var parts = [];
        for (var i = 0; i < args.length; i++) parts.push(toText(args[i]));
        return parts.join(' ');
    }

    ['log', 'error', 'warn'].forEach(function (type) {
        var original = console[type];
        console[type] = function () {
            try {
                report(type, joinArguments(arguments));
            } catch (ignored) {
            }
            if (typeof original === 'function') return original.apply(this, arguments);
        };
    });

    var originalFetch = window.fetch;
    if (typeof originalFetch !== 'function') return;
    window.fetch = function (input) {
        var result = originalFetch.apply(this, arguments);
        return result.then(
            function (response) {
                try {
                    if (!response.ok) {
                        report('fetch-error', 'Fetch ' + toText(input) + ' returned ' +
                            response.status + ' ' + response.statusText);
                    }
                } catch (ignored) {
                }
                return response;
            },
            function (error) {
                var message;
                try {
                    message = error.message;
                } catch (ignored) {
                }
                report('fetch-error', 'Fetch ' + toText(input) + ' failed: ' + toText(message));
                throw error;
            });
    };
})();
