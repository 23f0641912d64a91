// The platform's chat over its websocket: command envelopes {0 type, 1 data}
// whose service requests (3) and replies (4) carry length-prefixed Tars
// request packets. Start: living info, launch (which names the proxy),
// registration on the proxy, then pushes. Every event goes to the host as
// one small JSON record through the bridge object DMHuya.
'use strict';

var HuyaCodec = (function () {
    var CMD_REGISTER_REQ = 1, CMD_REGISTER_RSP = 2, CMD_WUP_REQ = 3, CMD_WUP_RSP = 4, CMD_PUSH = 7;
    var URI_CHAT = 1400n, URI_GIFT = 6501n, URI_ENTRY = 6110n;

    function userId(w, tag) {
        w.struct(tag, function (s) {
            s.int(0, 0);
            s.string(1, '');
            s.string(2, '');
            s.string(3, '');
            s.string(4, '');
            s.int(5, 0);
        });
    }

    var requests = {
        getLivingInfo: function (w, room) {
            userId(w, 0);
            w.int(1, room.id);
            w.int(2, room.sid);
            w.int(3, 0);
            w.string(4, '');
        },
        doLaunch: function (w) {
            userId(w, 0);
            w.struct(1, function (ub) {
                ub.int(0, 3);
                ub.int(1, 0);
                ub.struct(2, function (ua) {
                    ua.string(1, '');
                    ua.string(2, '');
                    ua.string(3, '');
                    ua.string(4, '');
                });
            });
        },
        OnUserHeartBeat: function (w, room) {
            userId(w, 0);
            w.int(1, room.id);
            w.int(2, room.sid);
            w.int(4, 0);
            w.bool(5, true);
            w.int(6, 5);
            w.int(7, 30);
            w.int(8, 0);
            w.int(9, 0);
            w.int(10, 30);
        }
    };

    function envelope(type, data) {
        var w = new Tars.Writer();
        w.int(0, type);
        w.bytes(1, data);
        return w.toBytes();
    }

    // Command 3: the request packet of (servant, function) with "tReq".
    function serviceRequest(servant, func, room) {
        var req = new Tars.Writer();
        req.struct(0, function (s) { requests[func](s, room); });
        var buffer = new Tars.Writer();
        buffer.map(0, [['tReq', req.toBytes()]],
                   function (w, k) { w.string(0, k); },
                   function (w, v) { w.bytes(1, v); });
        var packet = new Tars.Writer();
        packet.int(1, 3);
        packet.int(2, 0);
        packet.int(3, 0);
        packet.int(4, 0);
        packet.string(5, servant);
        packet.string(6, func);
        packet.bytes(7, buffer.toBytes());
        packet.int(8, 0);
        packet.map(9, [], null, null);
        packet.map(10, [], null, null);
        var body = packet.toBytes();
        var data = new Uint8Array(body.length + 4);
        new DataView(data.buffer).setUint32(0, body.length + 4);
        data.set(body, 4);
        return envelope(CMD_WUP_REQ, data);
    }

    // Command 1: the user information, members direct.
    function registration(room, guid) {
        var w = new Tars.Writer();
        w.int(0, 0);
        w.bool(1, false);
        w.string(2, guid || '');
        w.string(3, '');
        w.int(4, room.id);
        w.int(5, room.sid);
        w.int(6, 0);
        w.int(7, 0);
        w.string(8, '');
        return envelope(CMD_REGISTER_REQ, w.toBytes());
    }

    function readLaunch(r) {
        return {
            guid: r.string(0),
            proxies: r.list(2, function (item) {
                return item.struct(0, function (p) {
                    return { type: p.int(0), addresses: p.list(1, function (s) { return s.string(0); }) };
                });
            })
        };
    }

    var replies = {
        getLivingInfo: function () { return {}; },
        doLaunch: readLaunch,
        OnUserHeartBeat: function (r) { return { ret: r.int(0) }; }
    };

    function readReply(data) {
        if (data.length < 4)
            throw new Tars.TarsError('reply shorter than its length');
        var length = new DataView(data.buffer, data.byteOffset, data.byteLength).getUint32(0);
        if (length < 4 || length > data.length)
            throw new Tars.TarsError('reply length ' + length + ' does not fit');
        var packet = new Tars.Reader(data.subarray(4, length));
        var func = packet.string(6);
        var buffer = packet.bytes(7);
        if (!Object.prototype.hasOwnProperty.call(replies, func))
            return null;
        var entries = new Tars.Reader(buffer).map(0, function (r) { return r.string(0); },
                                                  function (r) { return r.bytes(1); });
        var rsp = null, resp = null;
        entries.forEach(function (e) {
            if (e[0] === 'tRsp')
                rsp = e[1];
            else if (e[0] === 'tResp')
                resp = e[1];
        });
        var bytes = rsp || resp || new Uint8Array(0);
        var value = new Tars.Reader(bytes).struct(0, replies[func]);
        return { kind: 'reply', func: func, value: value };
    }

    function chatRecord(r) {
        var user = r.struct(0, function (s) { return { uid: s.int(0), nick: s.string(2) }; });
        var content = r.string(3);
        return { text: user.nick, data: content, count: '', type: 'chatmsg', uid: user.uid.toString() };
    }

    function giftRecord(r) {
        var count = r.int(2);
        var uid = r.int(4);
        var nick = r.string(6);
        var name = r.string(20);
        return { text: nick, data: name, count: count.toString(), type: 'giftmsg', uid: uid.toString() };
    }

    function entryRecord(r) {
        var nick = r.string(1);
        var noble = r.struct(3, function (n) { return n.string(3); });
        return { text: nick, data: noble, count: '', type: 'inmsg' };
    }

    function readPush(data) {
        var r = new Tars.Reader(data);
        var uri = r.int(1);
        var message = new Tars.Reader(r.bytes(2));
        if (uri === URI_CHAT)
            return { kind: 'record', record: chatRecord(message) };
        if (uri === URI_GIFT)
            return { kind: 'record', record: giftRecord(message) };
        if (uri === URI_ENTRY)
            return { kind: 'record', record: entryRecord(message) };
        return null;
    }

    // One received message: {kind: 'registered'}, {kind: 'reply', func,
    // value}, {kind: 'record', record} or null (not acted on). Throws on
    // bytes that do not decode.
    function readFrame(bytes) {
        var r = new Tars.Reader(bytes);
        var type = r.int(0);
        var data = r.bytes(1);
        switch (Number(type)) {
        case CMD_REGISTER_RSP:
            new Tars.Reader(data).int(0);
            return { kind: 'registered' };
        case CMD_WUP_RSP:
            return readReply(data);
        case CMD_PUSH:
            return readPush(data);
        default:
            return null;
        }
    }

    // Decimal text of a signed 64-bit integer, else null.
    function roomNumber(text) {
        if (typeof text !== 'string' || !/^-?[0-9]{1,19}$/.test(text))
            return null;
        var v = BigInt(text);
        return v === BigInt.asIntN(64, v) ? v : null;
    }

    return {
        serviceRequest: serviceRequest,
        registration: registration,
        readFrame: readFrame,
        roomNumber: roomNumber,
        hex: LYPageKit.hex,
        fromHex: LYPageKit.fromHex
    };
})();

var HuyaChat = (function () {
    var config = {
        endpoint: '',          // ws://host[:port]/ or wss://...
        connectTimeoutMs: 10000,
        heartbeatMs: 15000,
        inFlight: 4,           // posts to the host not yet acknowledged
        maxWaiting: 2000       // posts waiting behind those
    };
    var STATUS_TYPES = { connectServermsg: 1, connectSuccessmsg: 1, disconnectServermsg: 1, connectFailmsg: 1 };

    var host = null;           // DMHuya, once the channel is up
    var w = null;              // the current connection
    var start = null;          // {id, sid, failed} of the current start
    var heartbeat = null;
    var outbox = new LYOutbox('huya page', function () { return config; }, function (text, mark, done) {
        host.reciveDMMsg(text, mark, done);
    });

    function post(record) {
        if (host)
            outbox.post(JSON.stringify(record), STATUS_TYPES.hasOwnProperty(record.type));
    }

    // Records of a chat that ended must not reach the host; status lines may.
    function dropWaitingRecords() {
        outbox.clear(true);
    }

    // --- connections
    function Connection(url, onOpen) {
        var self = this;
        this.ws = new WebSocket(url);
        this.ws.binaryType = 'arraybuffer';
        this.timer = setTimeout(function () {
            if (self.ws.readyState !== WebSocket.OPEN)
                lost(self, 'not open in time');
        }, config.connectTimeoutMs);
        this.ws.onopen = function () {
            clearTimeout(self.timer);
            if (w === self)
                onOpen(self);
        };
        this.ws.onmessage = function (event) {
            if (w === self)
                received(self, event.data);
        };
        this.ws.onerror = function () { lost(self, 'error'); };
        this.ws.onclose = function () { lost(self, 'closed'); };
    }
    Connection.prototype.send = function (bytes) {
        if (this.ws.readyState === WebSocket.OPEN)
            this.ws.send(bytes);
    };
    // A close of our own: nothing of this connection is acted on any more.
    Connection.prototype.close = function () {
        clearTimeout(this.timer);
        this.ws.onopen = this.ws.onmessage = this.ws.onerror = this.ws.onclose = null;
        if (this.ws.readyState === WebSocket.CONNECTING || this.ws.readyState === WebSocket.OPEN)
            this.ws.close();
    };

    // The current connection failed without a stop: told once per start.
    function lost(connection, why) {
        if (w !== connection || !start || start.failed)
            return;
        console.log('huya page: connection ' + why);
        connection.close();
        fail();
    }

    function fail() {
        start.failed = true;
        stopHeartbeat();
        post({ text: '', data: '', count: '', type: 'connectFailmsg' });
    }

    function endpointScheme() {
        var m = /^(wss?):\/\//i.exec(config.endpoint || '');
        return m ? m[1].toLowerCase() : '';
    }

    // "host:port" with a port of 1 to 65535, else null.
    function proxyAddress(text) {
        var m = /^([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\]):([0-9]{1,5})$/.exec(text || '');
        if (!m)
            return null;
        var port = Number(m[2]);
        return port >= 1 && port <= 65535 ? m[1] + ':' + port : null;
    }

    function startHeartbeat() {
        stopHeartbeat();
        heartbeat = setInterval(function () {
            if (w && start)
                w.send(HuyaCodec.serviceRequest('onlineui', 'OnUserHeartBeat', start));
        }, config.heartbeatMs);
    }

    function stopHeartbeat() {
        if (heartbeat !== null)
            clearInterval(heartbeat);
        heartbeat = null;
    }

    function onFirstOpen(connection) {
        connection.send(HuyaCodec.serviceRequest('liveui', 'getLivingInfo', start));
        startHeartbeat();
    }

    function onLaunch(connection, launch) {
        var address = null;
        launch.proxies.forEach(function (p) {
            if (p.type === 5n)
                address = p.addresses.length > 0 ? p.addresses[0] : null;
        });
        var valid = proxyAddress(address);
        connection.close();
        if (!valid) {
            console.log('huya page: no usable proxy in the launch reply');
            fail();
            return;
        }
        var guid = launch.guid;
        w = new Connection(endpointScheme() + '://' + valid + '/', function (second) {
            second.send(HuyaCodec.registration(start, guid));
        });
    }

    function received(connection, data) {
        if (!(data instanceof ArrayBuffer))
            return;
        var event;
        try {
            event = HuyaCodec.readFrame(new Uint8Array(data));
        } catch (e) {
            console.log('huya page: frame dropped: ' + e.message);
            return;
        }
        if (!event)
            return;
        if (event.kind === 'registered') {
            post({ text: '', data: '', count: '', type: 'connectSuccessmsg' });
        } else if (event.kind === 'record') {
            post(event.record);
        } else if (event.kind === 'reply') {
            if (event.func === 'getLivingInfo')
                connection.send(HuyaCodec.serviceRequest('liveui', 'doLaunch', start));
            else if (event.func === 'doLaunch')
                onLaunch(connection, event.value);
        }
    }

    // --- what the host calls
    function setConfig(values) {
        LYPageKit.setConfig(config, values);
    }

    // mark: the host's number for this start, carried by every post.
    function startChat(id, sid, mark) {
        outbox.setSession(typeof mark === 'number' ? mark : 0);
        if (w)
            w.close();
        stopHeartbeat();
        dropWaitingRecords();
        start = null;
        if (!id || !sid) {
            console.log('id and sid can not be empty');
            return;
        }
        var top = HuyaCodec.roomNumber(id), sub = HuyaCodec.roomNumber(sid);
        if (top === null || sub === null) {
            console.log('huya page: room numbers are not 64-bit integers');
            return;
        }
        start = { id: top, sid: sub, failed: false };
        var scheme = endpointScheme();
        if (!scheme) {
            console.log('huya page: no ws or wss chat endpoint');
            w = null;
            fail();
            return;
        }
        w = new Connection(config.endpoint, onFirstOpen);
        post({ text: '', data: '', count: '', type: 'connectServermsg' });
    }

    function stopChat() {
        if (w) {
            post({ text: '', data: '', count: '', type: 'disconnectServermsg' });
            w.close();
        }
        start = null;
        stopHeartbeat();
        dropWaitingRecords();
    }

    function setHost(object) {
        host = object;
    }

    return { setConfig: setConfig, start: startChat, stop: stopChat, setHost: setHost };
})();

function setHuyaConfig(values) { HuyaChat.setConfig(values); }
function startHuyaDanMu(id, sid, mark) { HuyaChat.start(id, sid, mark); }
function stopHuyaDanMu() { HuyaChat.stop(); }

LYPageKit.connectHost('DMHuya', HuyaChat.setHost);
