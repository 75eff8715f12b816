// Replaced by the server's HTTP layer.
namespace tarvo::server {
int placeholder() { return 0; }
}
