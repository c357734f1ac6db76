"""What the browser tests need that no engine has a say in: waits, keys by name, the site's
server and its pages, the scripts the tests run in a page (../js), pictures, an X display,
process ending and the test programs' main. Nothing here knows an engine; browser.py puts
an engine's adapter (../engines) behind one interface."""
