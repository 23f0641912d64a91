// A chat page's posts to the host: a few in flight, each one acknowledged by
// the host's answer, and a capped queue behind them. Kept entries (status
// and progress) are never dropped; the others go oldest first when the queue
// is full. limits() gives {inFlight, maxWaiting}; send(text, done) hands one
// text to the host and calls done once the host has answered.
'use strict';

function LYOutbox(label, limits, send) {
    this.label = label;
    this.limits = limits;
    this.send = send;
    this.inFlight = 0;
    this.waiting = [];
    this.dropped = 0;
}

LYOutbox.prototype.post = function (text, kept) {
    this.waiting.push({ text: text, kept: !!kept });
    if (this.waiting.length > Math.max(1, this.limits().maxWaiting)) {
        for (var i = 0; i < this.waiting.length; ++i) {
            if (!this.waiting[i].kept) {
                this.waiting.splice(i, 1);
                ++this.dropped;
                break;
            }
        }
    }
    this.pump();
};

LYOutbox.prototype.pump = function () {
    var self = this;
    while (this.inFlight < Math.max(1, this.limits().inFlight) && this.waiting.length > 0) {
        var item = this.waiting.shift();
        ++this.inFlight;
        this.send(item.text, function () {
            --self.inFlight;
            self.pump();
        });
    }
    if (this.waiting.length === 0 && this.dropped > 0) {
        console.log(this.label + ': ' + this.dropped + ' messages dropped, the host was behind');
        this.dropped = 0;
    }
};

// Drops what waits, kept entries too unless keepKept.
LYOutbox.prototype.clear = function (keepKept) {
    this.waiting = keepKept ? this.waiting.filter(function (item) { return item.kept; }) : [];
};
