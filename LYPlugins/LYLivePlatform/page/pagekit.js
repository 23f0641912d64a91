// What every chat page needs besides its protocol: taking the host's
// settings, reaching the host object over the web channel, and hex text of
// bytes (for the tests' fixtures).
'use strict';

var LYPageKit = (function () {
    // Takes from values the keys config already has; others are ignored.
    function setConfig(config, values) {
        Object.keys(config).forEach(function (key) {
            if (values && Object.prototype.hasOwnProperty.call(values, key))
                config[key] = values[key];
        });
    }

    // Hands the object the host published as name to setHost (null when it
    // published none), once the channel is up; outside a web view, never.
    function connectHost(name, setHost) {
        if (typeof qt === 'undefined' || !qt.webChannelTransport)
            return;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            setHost(channel.objects[name] || null);
        });
    }

    function hex(bytes) {
        return Array.prototype.map.call(bytes, function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
    }

    function fromHex(text) {
        var out = new Uint8Array(text.length / 2);
        for (var i = 0; i < out.length; ++i)
            out[i] = parseInt(text.substr(i * 2, 2), 16);
        return out;
    }

    return { setConfig: setConfig, connectHost: connectHost, hex: hex, fromHex: fromHex };
})();
