// How many bytes a fetch of `address` from the page got, or minus its status; null where it
// failed.
function fetched(address) {
  return fetch(address).then(function(response) {
    return response.ok ? response.arrayBuffer().then(function(b) { return b.byteLength; })
                       : -response.status;
  }, function() { return null; });
}
