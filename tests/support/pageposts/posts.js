// Posts texts to the host as the chat pages do, through their outbox and a
// round trip over the web channel each, to the bridge "cppObject": the text
// with its session mark, answered by the host (transmitSessionResult); nothing
// else: no socket, no decoding. Says "posts page ready" once the channel is up.
'use strict';

var PagePosts = (function () {
    var limits = { inFlight: 4, maxWaiting: 2000 };
    var host = null;
    var outbox = new LYOutbox('posts page', function () { return limits; }, function (text, mark, done) {
        host.transmitSessionResult(text, mark, done);
    });

    // count texts: pattern with every "{n}" replaced by first, first + 1, ...
    function post(pattern, first, count, inFlight, maxWaiting) {
        limits.inFlight = inFlight;
        limits.maxWaiting = maxWaiting;
        var parts = pattern.split('{n}');
        for (var i = 0; i < count; ++i)
            outbox.post(parts.join(String(first + i)), false);
    }

    function setHost(object) {
        host = object;
        host.transmitResult('posts page ready');
    }

    return { post: post, setHost: setHost };
})();

function postTexts(pattern, first, count, inFlight, maxWaiting) {
    PagePosts.post(pattern, first, count, inFlight, maxWaiting);
}

new QWebChannel(qt.webChannelTransport, function (channel) {
    PagePosts.setHost(channel.objects.cppObject);
});
