// The platform's chat over its websocket: one binary frame per message, an
// 8-byte little-endian header (sid, command, flags) and a MessagePack body,
// zlib-compressed when bit 0 of the flags is set. 64-bit integers beyond
// 2^53 are posted as their exact decimal text. After the key reply every
// frame is RC4-enciphered, each direction with its own state. The page posts
// its progress notes and every message it receives to the host object
// cppObject, which makes records of them.
'use strict';

// The published RC4 stream cipher; one object per direction keeps i, j and
// the table across all frames of a connection.
function RC4(key) {
    if (!key || key.length === 0)
        throw new Error('RC4 needs a key');
    var s = new Uint8Array(256);
    var i, j = 0, t;
    for (i = 0; i < 256; ++i)
        s[i] = i;
    for (i = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.length]) & 0xff;
        t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    this.s = s;
    this.i = 0;
    this.j = 0;
}

// Returns a new array: bytes XOR the key stream.
RC4.prototype.process = function (bytes) {
    var s = this.s, i = this.i, j = this.j, t;
    var out = new Uint8Array(bytes.length);
    for (var n = 0; n < bytes.length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        t = s[i];
        s[i] = s[j];
        s[j] = t;
        out[n] = bytes[n] ^ s[(s[i] + s[j]) & 0xff];
    }
    this.i = i;
    this.j = j;
    return out;
};

// The key the server sends as text: each UTF-16 code unit minus 1, kept to a byte.
RC4.keyFromText = function (text) {
    var key = new Uint8Array(text.length);
    for (var n = 0; n < text.length; ++n)
        key[n] = (text.charCodeAt(n) - 1) & 0xff;
    return key;
};

var CCMessage = (function () {
    var HEADER = 8;
    var MAX_INFLATED = 4 * 1024 * 1024; // a body that inflates past this is dropped
    // The decoder gives 64-bit integers whole (as int64-buffer objects), not
    // as numbers that lose digits above 2^53; exact() makes plain values of them.
    var CODEC = msgpack.createCodec({ int64: true });

    function FrameError(message) {
        this.name = 'FrameError';
        this.message = message;
    }
    FrameError.prototype = Object.create(Error.prototype);

    // The frame of one outgoing message: header with flags 0, then the body.
    function pack(sid, command, object) {
        var body = msgpack.encode(object === undefined ? null : object);
        var frame = new Uint8Array(HEADER + body.length);
        var view = new DataView(frame.buffer);
        view.setUint16(0, sid, true);
        view.setUint16(2, command, true);
        view.setUint32(4, 0, true);
        frame.set(body, HEADER);
        return frame;
    }

    function inflate(data, limit) {
        var chunks = [], total = 0;
        var inflater = new pako.Inflate({ chunkSize: 64 * 1024 });
        inflater.onData = function (chunk) {
            total += chunk.length;
            if (total > limit)
                throw new FrameError('inflated body over ' + limit + ' bytes');
            chunks.push(chunk);
        };
        var status = null;
        inflater.onEnd = function (s) { status = s; };
        var done = inflater.push(data, true);
        if (!done || status !== 0 || !inflater.ended)
            throw new FrameError('zlib stream does not inflate' + (inflater.strm.msg ? ': ' + inflater.strm.msg : ''));
        var out = new Uint8Array(total), at = 0;
        chunks.forEach(function (c) {
            out.set(c, at);
            at += c.length;
        });
        return out;
    }

    // A decoded 64-bit integer as a number where a double holds it exactly,
    // else as its exact decimal text; other values as they are, in place.
    function exact(value) {
        if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value))
            return value;
        if (typeof value.toNumber === 'function' && typeof value.toArray === 'function') {
            var n = value.toNumber();
            return Number.isSafeInteger(n) ? n : value.toString(10);
        }
        if (Array.isArray(value)) {
            for (var i = 0; i < value.length; ++i)
                value[i] = exact(value[i]);
            return value;
        }
        for (var key in value) {
            if (Object.prototype.hasOwnProperty.call(value, key))
                value[key] = exact(value[key]);
        }
        return value;
    }

    // {sid, command, object} of one deciphered frame; throws a FrameError on
    // a frame that does not decode.
    function unpack(bytes, limit) {
        if (bytes.length < HEADER)
            throw new FrameError('frame shorter than its header');
        var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        var sid = view.getUint16(0, true);
        var command = view.getUint16(2, true);
        var flags = view.getUint32(4, true);
        var body = bytes.subarray(HEADER);
        if (flags & 1) {
            if (bytes.length < HEADER + 4)
                throw new FrameError('compressed frame without its length');
            var length = view.getUint32(HEADER, true);
            if (length !== bytes.length - HEADER - 4)
                throw new FrameError('compressed length ' + length + ' does not match the frame');
            body = inflate(bytes.subarray(HEADER + 4), limit === undefined ? MAX_INFLATED : limit);
        }
        var object;
        try {
            object = body.length === 0 ? null : exact(msgpack.decode(body, { codec: CODEC }));
        } catch (e) {
            throw new FrameError('body is not MessagePack: ' + e.message);
        }
        return { sid: sid, command: command, object: object === undefined ? null : object };
    }

    return { pack: pack, unpack: unpack, hex: LYPageKit.hex, fromHex: LYPageKit.fromHex, MAX_INFLATED: MAX_INFLATED };
})();

var CCChat = (function () {
    var HYPHENS = '---------------------------';
    var BROWSER = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) '
        + 'Chrome/62.0.3202.94 Safari/537.36';
    var config = {
        endpoint: '',        // ws://host[:port]/
        startDelayMs: 2000,  // from a start to the connection
        keyDelayMs: 2000,    // from the connection to the key request (once open)
        followDelayMs: 2000, // from entering the room to the follow query
        heartbeatMs: 30000,
        inFlight: 4,         // posts to the host not yet acknowledged
        maxWaiting: 2000,    // posts waiting behind those
        maxInflated: CCMessage.MAX_INFLATED
    };

    var host = null;         // cppObject, once the channel is up
    var lastCall = 0;        // calls from the host may arrive out of order: older ones are stale
    var session = null;      // the running start: its values, socket, ciphers and timers
    var outbox = new LYOutbox('cc page', function () { return config; }, function (text, mark, done) {
        host.transmitSessionResult(text, mark, done);
    });

    // Progress notes are kept, chat is dropped first when the host is behind.
    function post(text, note) {
        if (host)
            outbox.post(text, note);
    }

    // --- one session: every timer it sets is cancelled with it
    function Session(values) {
        this.values = values;
        this.ws = null;
        this.send4 = null;
        this.recv4 = null;
        this.timers = [];
        this.opened = false;
        this.keyDue = false;
        this.keyAsked = false;
        this.failed = false;
    }

    Session.prototype.later = function (fn, ms) {
        var self = this;
        var handle = setTimeout(function () {
            self.timers = self.timers.filter(function (h) { return h !== handle; });
            if (session === self)
                fn();
        }, ms);
        this.timers.push(handle);
    };

    Session.prototype.end = function () {
        this.timers.forEach(clearTimeout);
        this.timers = [];
        if (this.ws) {
            var ws = this.ws;
            ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
            if (ws.readyState === WebSocket.CONNECTING || ws.readyState === WebSocket.OPEN)
                ws.close();
        }
        this.ws = null;
    };

    Session.prototype.send = function (sid, command, object) {
        if (!this.ws || this.ws.readyState !== WebSocket.OPEN)
            return;
        var frame = CCMessage.pack(sid, command, object);
        if (this.send4)
            frame = this.send4.process(frame);
        this.ws.send(frame);
    };

    Session.prototype.connect = function () {
        var self = this;
        this.send4 = this.recv4 = null; // a new connection starts in clear
        var ws;
        try {
            ws = new WebSocket(config.endpoint);
        } catch (e) {
            console.log('cc page: no connection: ' + e.message);
            this.lost('onerror');
            return;
        }
        ws.binaryType = 'arraybuffer';
        this.ws = ws;
        ws.onopen = function () {
            if (self.ws !== ws)
                return;
            self.opened = true;
            post('onopen', true);
            self.askKey();
        };
        ws.onmessage = function (event) {
            if (self.ws === ws && session === self)
                self.received(event.data);
        };
        ws.onerror = function () {
            if (self.ws === ws)
                self.lost('onerror');
        };
        ws.onclose = function () {
            if (self.ws === ws)
                self.lost('onclose');
        };
        this.later(function () {
            self.keyDue = true;
            self.askKey();
        }, config.keyDelayMs);
    };

    // The key request goes once, when the socket is open and the delay passed.
    Session.prototype.askKey = function () {
        if (this.keyAsked || !this.opened || !this.keyDue)
            return;
        this.keyAsked = true;
        this.send(6144, 1, null);
    };

    // The connection failed or the server closed it: told once, no reconnect.
    Session.prototype.lost = function (what) {
        if (this.failed)
            return;
        this.failed = true;
        this.end();
        post(what, true);
    };

    Session.prototype.received = function (data) {
        if (!(data instanceof ArrayBuffer))
            return;
        var bytes = new Uint8Array(data);
        if (this.recv4)
            bytes = this.recv4.process(bytes); // before decoding: the cipher must see every frame
        var message;
        try {
            message = CCMessage.unpack(bytes, config.maxInflated);
        } catch (e) {
            console.log('cc page: frame dropped: ' + e.message);
            return;
        }
        this.dispatch(message);
    };

    Session.prototype.dispatch = function (message) {
        var object = message.object;
        if (message.sid === 6144) {
            if (message.command === 1)
                this.onKey(object);
            else if (message.command === 32)
                this.onDeviceToken(object);
            else if (message.command === 2)
                this.onRegistered();
        }
        var text;
        try {
            text = JSON.stringify(message);
        } catch (e) {
            console.log('cc page: message not posted: ' + e.message);
            return;
        }
        post(text, false);
    };

    Session.prototype.onKey = function (object) {
        post('onGetKey', true);
        var key = object && typeof object.key === 'string' ? object.key : '';
        if (key.length === 0) {
            console.log('cc page: key reply without a key');
            return;
        }
        this.send4 = new RC4(RC4.keyFromText(key));
        this.recv4 = new RC4(RC4.keyFromText(key));
        post('getDeviceInfo', true);
        this.send(6144, 32, null);
    };

    Session.prototype.onDeviceToken = function (object) {
        post('onGetDeviceInfo', true);
        var data = object && object.data;
        this.deviceToken = data && data.token !== undefined ? data.token : null;
        post('registDevice', true);
        this.send(6144, 2, {
            'web-cc': Date.now(),
            macAdd: this.deviceToken,
            device_token: this.deviceToken,
            page_uuid: this.values.uuid,
            browser: BROWSER,
            system: 'win',
            memory: 1,
            version: 1,
            webccType: 4000
        });
    };

    Session.prototype.onRegistered = function () {
        post('onDeviceRegisted', true);
        this.heartbeat();
        this.enterRoom();
    };

    Session.prototype.heartbeat = function () {
        var self = this;
        this.later(function () {
            post(HYPHENS, true);
            self.send(6144, 5, null);
            self.heartbeat();
        }, config.heartbeatMs);
    };

    Session.prototype.enterRoom = function () {
        var self = this, v = this.values;
        post('enterRoom', true);
        var room = { roomId: parseInt(v.roomId, 10), cid: parseInt(v.subcId, 10), gametype: parseInt(v.gameType, 10) };
        post(JSON.stringify(room), true);
        this.send(512, 1, room);
        var anchor = parseInt(v.anchorId, 10);
        this.later(function () {
            self.send(40962, 3, { uid: anchor, follow_uid: anchor });
        }, config.followDelayMs);
    };

    // --- what the host calls

    // A stale call (one the host made before the last one seen) does nothing.
    function fresh(call) {
        if (typeof call !== 'number' || call <= lastCall)
            return false;
        lastCall = call;
        return true;
    }

    function setConfig(values) {
        LYPageKit.setConfig(config, values);
    }

    function end() {
        if (session)
            session.end();
        session = null;
        // What the old session still had waiting is no longer wanted.
        outbox.clear(false);
    }

    // mark: the host's number for the chat session (not the running Session
    // object above, which this must not hide).
    function start(call, values, mark) {
        if (!fresh(call))
            return;
        end();
        outbox.setSession(typeof mark === 'number' ? mark : 0);
        var s = new Session(values);
        session = s;
        if (!/^wss?:\/\//i.test(config.endpoint || '')) {
            console.log('cc page: no ws or wss chat endpoint');
            s.lost('onerror');
            return;
        }
        s.later(function () { s.connect(); }, config.startDelayMs);
    }

    function stop(call) {
        if (!fresh(call))
            return;
        end();
    }

    function setHost(object) {
        host = object;
    }

    return { setConfig: setConfig, start: start, stop: stop, setHost: setHost };
})();

// call: the host's number for this call, rising. values: uuid, gameType,
// roomId, subcId, anchorId as texts. mark: the host's number for the chat
// session, which every post of it carries.
function setCCConfig(values) { CCChat.setConfig(values); }
function startDanMu(call, values, mark) { CCChat.start(call, values, mark); }
function stopDanMu(call) { CCChat.stop(call); }

LYPageKit.connectHost('cppObject', CCChat.setHost);
