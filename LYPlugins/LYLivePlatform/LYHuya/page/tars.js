// Tars (JCE) encoding: a head byte of tag (high four bits; 15 and above in a
// following byte) and type (low four bits), big-endian values, the smallest
// integer width that holds a value and 0 as the zero type. Integers are
// BigInt throughout, so 64-bit room numbers and uids stay exact. The reader
// checks every length against the bytes it has and throws TarsError rather
// than read past them.
'use strict';

var Tars = (function () {
    var INT8 = 0, INT16 = 1, INT32 = 2, INT64 = 3, FLOAT = 4, DOUBLE = 5, STRING1 = 6, STRING4 = 7,
        MAP = 8, LIST = 9, STRUCT_BEGIN = 10, STRUCT_END = 11, ZERO = 12, SIMPLE_LIST = 13;
    var MAX_DEPTH = 64;
    var encoder = new TextEncoder();
    var decoder = new TextDecoder('utf-8');

    function TarsError(message) {
        this.name = 'TarsError';
        this.message = message;
    }
    TarsError.prototype = Object.create(Error.prototype);

    function Writer() {
        this.out = [];
    }
    Writer.prototype.head = function (tag, type) {
        if (tag < 15) {
            this.out.push((tag << 4) | type);
        } else {
            this.out.push(0xF0 | type, tag & 0xFF);
        }
    };
    Writer.prototype.number = function (value, width) {
        var v = BigInt.asUintN(width * 8, value);
        for (var i = width - 1; i >= 0; --i)
            this.out.push(Number((v >> BigInt(i * 8)) & 0xFFn));
    };
    Writer.prototype.int = function (tag, value) {
        var v = BigInt(value);
        if (v === 0n) {
            this.head(tag, ZERO);
        } else if (v >= -128n && v <= 127n) {
            this.head(tag, INT8);
            this.number(v, 1);
        } else if (v >= -32768n && v <= 32767n) {
            this.head(tag, INT16);
            this.number(v, 2);
        } else if (v >= -2147483648n && v <= 2147483647n) {
            this.head(tag, INT32);
            this.number(v, 4);
        } else {
            this.head(tag, INT64);
            this.number(v, 8);
        }
    };
    Writer.prototype.bool = function (tag, value) {
        this.int(tag, value ? 1 : 0);
    };
    Writer.prototype.string = function (tag, text) {
        var bytes = encoder.encode(text || '');
        if (bytes.length <= 255) {
            this.head(tag, STRING1);
            this.out.push(bytes.length);
        } else {
            this.head(tag, STRING4);
            this.number(BigInt(bytes.length), 4);
        }
        this.raw(bytes);
    };
    Writer.prototype.bytes = function (tag, bytes) {
        this.head(tag, SIMPLE_LIST);
        this.head(0, INT8);
        this.int(0, bytes.length);
        this.raw(bytes);
    };
    Writer.prototype.raw = function (bytes) {
        for (var i = 0; i < bytes.length; ++i)
            this.out.push(bytes[i]);
    };
    Writer.prototype.struct = function (tag, writeMembers) {
        this.head(tag, STRUCT_BEGIN);
        writeMembers(this);
        this.head(0, STRUCT_END);
    };
    Writer.prototype.map = function (tag, entries, writeKey, writeValue) {
        this.head(tag, MAP);
        this.int(0, entries.length);
        for (var i = 0; i < entries.length; ++i) {
            writeKey(this, entries[i][0]);
            writeValue(this, entries[i][1]);
        }
    };
    Writer.prototype.toBytes = function () {
        return Uint8Array.from(this.out);
    };

    function Reader(bytes) {
        this.b = bytes;
        this.pos = 0;
    }
    Reader.prototype.need = function (n) {
        if (n < 0 || this.pos + n > this.b.length)
            throw new TarsError('field runs past the end');
    };
    Reader.prototype.peekHead = function () {
        this.need(1);
        var x = this.b[this.pos];
        var h = { tag: x >> 4, type: x & 0x0F, size: 1 };
        if (h.tag === 15) {
            if (this.pos + 2 > this.b.length)
                throw new TarsError('head runs past the end');
            h.tag = this.b[this.pos + 1];
            h.size = 2;
        }
        return h;
    };
    Reader.prototype.head = function () {
        var h = this.peekHead();
        this.pos += h.size;
        return h;
    };
    Reader.prototype.unsigned = function (width) {
        this.need(width);
        var v = 0n;
        for (var i = 0; i < width; ++i)
            v = (v << 8n) | BigInt(this.b[this.pos + i]);
        this.pos += width;
        return v;
    };
    Reader.prototype.intValue = function (type) {
        switch (type) {
        case ZERO: return 0n;
        case INT8: return BigInt.asIntN(8, this.unsigned(1));
        case INT16: return BigInt.asIntN(16, this.unsigned(2));
        case INT32: return BigInt.asIntN(32, this.unsigned(4));
        case INT64: return BigInt.asIntN(64, this.unsigned(8));
        default: throw new TarsError('not an integer: type ' + type);
        }
    };
    // A count or length: an integer that fits the bytes left.
    Reader.prototype.count = function () {
        var h = this.head();
        var n = this.intValue(h.type);
        if (n < 0n || n > BigInt(this.b.length - this.pos))
            throw new TarsError('count beyond the frame');
        return Number(n);
    };
    Reader.prototype.skipValue = function (type, depth) {
        if (depth > MAX_DEPTH)
            throw new TarsError('nested too deep');
        switch (type) {
        case INT8: case INT16: case INT32: case INT64: case ZERO:
            this.intValue(type);
            return;
        case FLOAT: this.need(4); this.pos += 4; return;
        case DOUBLE: this.need(8); this.pos += 8; return;
        case STRING1: case STRING4: {
            var length = Number(this.unsigned(type === STRING1 ? 1 : 4));
            this.need(length);
            this.pos += length;
            return;
        }
        case SIMPLE_LIST: {
            if (this.head().type !== INT8)
                throw new TarsError('simple list of another type');
            var size = this.count();
            this.pos += size;
            return;
        }
        case LIST: case MAP: {
            var items = this.count() * (type === MAP ? 2 : 1);
            for (var i = 0; i < items; ++i)
                this.skipValue(this.head().type, depth + 1);
            return;
        }
        case STRUCT_BEGIN:
            this.skipToEnd(depth + 1);
            return;
        default:
            throw new TarsError('unknown type ' + type);
        }
    };
    // Past the struct end of the structure being read.
    Reader.prototype.skipToEnd = function (depth) {
        for (;;) {
            var h = this.head();
            if (h.type === STRUCT_END)
                return;
            this.skipValue(h.type, depth || 0);
        }
    };
    // Moves to the field with the tag and returns its head, or null when the
    // structure (or the bytes) ends first or a later tag comes: members are
    // written in tag order.
    Reader.prototype.find = function (tag) {
        while (this.pos < this.b.length) {
            var h = this.peekHead();
            if (h.type === STRUCT_END || h.tag > tag)
                return null;
            this.pos += h.size;
            if (h.tag === tag)
                return h;
            this.skipValue(h.type, 0);
        }
        return null;
    };
    Reader.prototype.int = function (tag) {
        var h = this.find(tag);
        return h ? this.intValue(h.type) : 0n;
    };
    Reader.prototype.bool = function (tag) {
        return this.int(tag) !== 0n;
    };
    Reader.prototype.string = function (tag) {
        var h = this.find(tag);
        if (!h)
            return '';
        if (h.type !== STRING1 && h.type !== STRING4)
            throw new TarsError('not a string');
        var length = Number(this.unsigned(h.type === STRING1 ? 1 : 4));
        this.need(length);
        var text = decoder.decode(this.b.subarray(this.pos, this.pos + length));
        this.pos += length;
        return text;
    };
    Reader.prototype.bytes = function (tag) {
        var h = this.find(tag);
        if (!h)
            return new Uint8Array(0);
        if (h.type !== SIMPLE_LIST || this.head().type !== INT8)
            throw new TarsError('not a byte array');
        var size = this.count();
        var out = this.b.subarray(this.pos, this.pos + size);
        this.pos += size;
        return out;
    };
    // readMembers(reader) reads what it needs; the rest is skipped.
    Reader.prototype.struct = function (tag, readMembers) {
        var h = this.find(tag);
        if (!h)
            return readMembers(new Reader(new Uint8Array(0)));
        if (h.type !== STRUCT_BEGIN)
            throw new TarsError('not a structure');
        var value = readMembers(this);
        this.skipToEnd(0);
        return value;
    };
    // readItem(reader) reads one element at tag 0.
    Reader.prototype.list = function (tag, readItem) {
        var h = this.find(tag);
        if (!h)
            return [];
        if (h.type !== LIST)
            throw new TarsError('not a list');
        var n = this.count();
        var items = [];
        for (var i = 0; i < n; ++i)
            items.push(readItem(this));
        return items;
    };
    // [[key, value], ...]; readKey at tag 0, readValue at tag 1.
    Reader.prototype.map = function (tag, readKey, readValue) {
        var h = this.find(tag);
        if (!h)
            return [];
        if (h.type !== MAP)
            throw new TarsError('not a map');
        var n = this.count();
        var entries = [];
        for (var i = 0; i < n; ++i) {
            var key = readKey(this);
            entries.push([key, readValue(this)]);
        }
        return entries;
    };

    return { Writer: Writer, Reader: Reader, TarsError: TarsError };
})();
