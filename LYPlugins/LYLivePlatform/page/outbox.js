// A chat page's posts to the host: a few in flight, each one acknowledged by
// the host's answer, and a capped queue behind them. Kept entries (status
// and progress) are never dropped; the others go oldest first when the queue
// is full. limits() gives {inFlight, maxWaiting}; send(text, session, done)
// hands one text to the host with the mark of the session it belongs to and
// calls done once the host has answered.
//
// Each post carries the session that was current when it was made (the
// host's number, given with each start), so that the host can tell a late
// post of a session it has ended from one of the session it runs.
'use strict';

function LYOutbox(label, limits, send) {
    this.label = label;
    this.limits = limits;
    this.send = send;
    this.session = 0;
    this.inFlight = 0;
    this.waiting = [];
    this.dropped = 0;
}

// Posts from now on belong to session; what still waits of another goes,
// kept entries too.
LYOutbox.prototype.setSession = function (session) {
    this.session = session;
    this.waiting = this.waiting.filter(function (item) { return item.session === session; });
};

LYOutbox.prototype.post = function (text, kept) {
    this.waiting.push({ text: text, kept: !!kept, session: this.session });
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
        this.send(item.text, item.session, function () {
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
