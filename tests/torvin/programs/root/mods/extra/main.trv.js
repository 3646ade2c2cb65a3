#print('mod script included');
#main((torvin) => {
	#print('mod entry');
});
